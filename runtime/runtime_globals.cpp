// The runtime globals that generated code and the runtime share, and the verbosity services.
#include "runtime_internal.h"

// Holds the state that generated code and the runtime share: the model record, the verbosity level
// with its trace thresholds, the error codes, and the mode and termination flags.
DATA* globalData = nullptr;
int sim_verbose = 0;
const int LOG_STATS = 1;
const int LOG_INIT = 2;
const int LOG_RES_INIT = 3;
const int LOG_SOLVER = 4;
const int LOG_JAC = 8;
const int LOG_ENDJAC = 16;
const int LOG_NONLIN_SYS = 32;
const int LOG_EVENTS = 64;
const int LOG_ZEROCROSSINGS = 128;
const int LOG_DEBUG = 256;
int modelErrorCode = 0;
const int ERROR_NONLINSYS = -1;
const int ERROR_LINSYS = -2;
int interactiveSimulation = 0;
int sim_noemit = 0;
int jac_flag = 0;
int num_jac_flag = 0;
int modelTermination = 0;
const char* version = "20110520_1120";

// Levels are thresholds, not bits: with sim_verbose = 8, LOG_JAC and LOG_SOLVER (4) trace but
// LOG_ENDJAC (16) does not.
int useVerboseOutput(int level) { return ksv::tracing(level) ? 1 : 0; }

int isInteractiveSimulation(void) { return interactiveSimulation; }
