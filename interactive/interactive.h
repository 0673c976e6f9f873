/* The interactive service as the runtime sees it: the start of the control server and the
 * thread type it waits on, the global-data lock, and the solver and start-value services that
 * run under that lock. */
#ifndef KSV_INTERACTIVE_H
#define KSV_INTERACTIVE_H

#include <string>

#include "thread.h"

/* Held for every access of the service's threads to globalData and for every solver run the
 * service starts. Recursive for its owner. */
extern Mutex gdMutex;

/* Keeps the command line for the solver runs and the start-value file; returns 1. */
int initServiceInterfaceData(int argc, char** argv);

/* The port the control server will listen on (127.0.0.1 only); 0 selects 10501. */
void setPortOfControlServer(int port);
/* Starts the control server on a new Thread, which the caller joins and deletes. The server
 * serves one controlling client until it orders a shutdown or closes the connection, and
 * then ends. A thread that could not be started leaves the Thread without one (its Join
 * returns false at once). */
Thread* createControlThread();

/* After the control server thread has ended: false when a thread of the service could not be
 * ended (one still sending to a peer that takes nothing, or waiting for a connection). Such a
 * thread still uses the service's static objects, so the process must then end without
 * destroying them. */
bool serviceThreadsEnded();

/* One callSolver run under gdMutex with the kept command line and no result file; returns
 * callSolver's result. */
int callSolverFromKV(std::string method, std::string outputFormat, double start, double stop,
                     double stepSize, long outputSteps, double tolerance);

/* Under gdMutex: reads the start-value file into globalData and the five settings (the file's
 * start time, stop time and variable filter are dropped), then constructs the model's external
 * objects. A file that cannot be used ends the process inside the reader. */
void getSimulationStartData(double* stepSize, long* outputSteps, double* tolerance,
                            std::string* method, std::string* outputFormat);

/* The calculation thread's work: intervals one after another until shutdown; returns 0. */
int calculate();

/* True once the service has been told to end (a shutdown, or a client that closed the command
 * connection). A solver run of the service then abandons its interval between two steps. */
bool serviceShutDown();

#endif
