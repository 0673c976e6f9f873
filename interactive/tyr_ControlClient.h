/* The control client thread and its bounded reply queue: every reply and error text for the
 * controlling client is queued here and sent, in order and unchanged, on the connection to the
 * client's reply port. */
#ifndef KSV_TYR_CONTROL_CLIENT_H
#define KSV_TYR_CONTROL_CLIENT_H

#include <string>

#include "socket.h"
#include "thread.h"

/* Reply address and port used while none (empty, 0) was set. */
extern const char* const control_default_client_ip;
constexpr int kControlClientDefaultPort = 10500;
/* Result address of the parser's default set-up. */
extern const char* const transfer_default_server_ip;

extern Thread threadClient;

/* Milliseconds after which a reply receiver that has not answered the connect, or has taken no
 * byte, is given up like one that closed: the later replies fail at once, and the commands
 * after them are served again. One that keeps taking bytes, however slowly, gets every reply. */
constexpr unsigned kStalledReceiverWait = 4000;

/* The reply address (empty: the default) and port (0: the default). Read once, when the
 * control client thread connects. */
void setControlClientIPandPort(std::string ip, int port);
void setIPAndPortOfControlClient(std::string ip, int port);
void setIPandPortOfTransferClient(std::string ip, int port);
void resetControlClientIPandPortToDefault();

/* Starts the control client thread once clientDone is set, giving up a receiver that takes
 * nothing after stalledReceiverWait milliseconds; a thread already started is kept (a later
 * call does nothing). */
void createControlClient(unsigned stalledReceiverWait = kStalledReceiverWait);
/* Queues text for the controlling client; messages go out in the order of the calls. The
 * queue holds a bounded amount of text: when it is full, the call waits while a control
 * client thread sends, and otherwise drops the oldest messages to make room. */
void createMessage(std::string text);
/* Takes the oldest queued message without waiting: false when none is queued. */
bool tryTakeMessage(std::string& text);
/* No message follows: the control client thread sends what is queued and ends. */
void finishMessagesToClient();
/* Waits for the control client thread to end; true when it has ended or never started. Once
 * it has tried to connect it is waited for until it has sent what is queued (a receiver that
 * takes nothing is given up); before, for at most milliseconds. */
bool joinControlClient(unsigned milliseconds);

/* Connects socket to the reply address; a refused connection is not reported (each later
 * send then prints "Fail to send"). */
void connectToControlServer(Socket* socket);
/* Thread entry: sendReplies with kStalledReceiverWait. */
unsigned long threadClientControl(void* unused);
/* Connects, then sends each queued message until the queue is finished and empty; returns 0.
 * A connect not answered within stalledReceiverWait milliseconds fails, and so does a send once
 * the receiver has taken no byte for as long; a failed send closes the connection: each later
 * message prints "Fail to send". Ends the process when no socket can be had. */
unsigned long sendReplies(unsigned stalledReceiverWait);

#endif
