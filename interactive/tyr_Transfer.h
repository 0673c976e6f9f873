/* The transfer thread: the consumer that takes each stored step, sends it as a text result
 * message to the controlling client's result port and paces the messages by the step size. */
#ifndef KSV_TYR_TRANSFER_H
#define KSV_TYR_TRANSFER_H

#include <string>

#include "socket.h"
#include "tyr_SharedState.h"

/* Result server used when no address or port was set. */
extern const char* const transfer_default_client_ip;
constexpr int kTransferDefaultPort = 10502;

extern Socket transfer_client_socket;
extern ssd simStepData_from_Transfer;
extern ssd* p_SimResDataForw_from_Transfer;

/* Thread entry: reads the counts, connects once, sends until shutdown; returns 1. Ends the
 * process on a fatal socket failure (socket creation, an unknown host name). */
unsigned long threadClientTransfer(void* unused);
/* Connects transfer_client_socket to the result server; a refused connection is not
 * reported (later sends fail silently). */
void connectToTransferServer();
/* Gate, take, send, pause one step size (cut short by the shutdown); returns at a gate that
 * finds the status shut down. */
void doTransfer(long nStates, long nAlgebraic, long nParameters);
/* Sends the message of the thread's current step; true (a failed send is not reported). */
bool sendMessageToClientGUI(long nStates, long nAlgebraic, long nParameters);
/* "result#<time>#<name>=<value>:...#<name>=<value>:...#end" for the filter's selected
 * variables and parameters, numbers with 6 significant digits. */
std::string createResultMessageWithNames(long nStates, long nAlgebraic, long nParameters);

/* The result server's address (empty: the default) and port (0: the default). Read once, when
 * the thread starts. */
void setTransferIPandPort(std::string ip, int port);
std::string getTransferActIP();
int getTransferActPort();
void resetTransferIPandPortToDefault();

/* Milliseconds of wall-clock pause after a message: the step size in ms truncated, its low 32
 * bits (0 for a step size below 1 ms or not a number). */
unsigned pauseMilliseconds(double stepSize);

#endif
