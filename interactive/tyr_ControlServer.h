/* The control server thread, the entry of the interactive service: it listens on the command
 * port of the loopback address, serves one controlling client, prepares the service's data
 * once that client has connected, and hands every receive to the control protocol until a
 * shutdown or the end of the connection. */
#ifndef KSV_TYR_CONTROL_SERVER_H
#define KSV_TYR_CONTROL_SERVER_H

#include "interactive.h"
#include "socket.h"
#include "tyr_ControlProtocol.h"

constexpr int kControlServerDefaultPort = 10501;

/* control_server_port, 0 meaning kControlServerDefaultPort. */
void setControlServerPort(int port);
void resetControlServerPortToDefault();
/* Sets the shutdown signal (the server ends after its current receive). */
void shutDown();
/* Counts, result store, state word "stop", name tables and an empty transfer filter. */
void initialize();
/* Milliseconds of the pause before each receive: 1000, or the value of the environment
 * variable KSV_INTERACTIVE_RECEIVE_PAUSE_MS (0..1000), which only tests set. */
unsigned receivePauseMilliseconds();
/* One receive of the command connection handed to protocol; while the receives fill their
 * buffer, what has arrived meanwhile is received too, so that no message is cut where a
 * buffer ended. False (nothing handed over) once the client has closed the connection. */
bool receiveCommands(Socket& client, ControlProtocol& protocol);
/* The end of the replies: no message follows, and the control client thread is waited for
 * until it has sent what is queued (a receiver that takes nothing is given up), but for at
 * most milliseconds while it has not connected. A thread left running makes
 * serviceThreadsEnded false. */
void endReplies(unsigned milliseconds);
/* Thread entry; returns 0. Ends the process on a fatal socket failure, and when the command
 * port cannot be listened on. */
unsigned long threadServerControl(void* unused);

#endif
