// Model asserts and terminate requests: their record, their report, and the exception that
// ends a simulation run.
#include "simulation_termination.h"

#include <cstdio>

#include "runtime_internal.h"
#include "simulation_varinfo.h"

extern "C" {
// Until generated code copies in a record, a report prints an empty file name, -1 for each
// position and "readonly".
ksv_fileInfo TermInfo = {"", -1, -1, -1, -1, 1};
int terminationAssert = 0;
int terminationTerminate = 0;
int warningLevelAssert = 0;
}

std::string TermMsg;

extern "C" void setTermMsg(const char* msg) { TermMsg = msg ? msg : ""; }

extern "C" void checkTermination(void) {
  // Returns at once when neither flag is set, so a call after every step is cheap; no flag is
  // cleared here, so a warning-level assert is reported again on each call until something resets
  // it.
  if (!terminationAssert && !terminationTerminate) return;
  const double time = globalData->timeValue;
  printInfo(stdout, TermInfo);
  printf(" ");
  if (terminationAssert) {
    if (warningLevelAssert) {
      // A warning-level assert only prints and falls through, so a terminate request recorded with
      // it still throws below.
      printf("| model warning | Simulation call assert() at time %f\nLevel : warning\nMessage : %s",
             time, TermMsg.c_str());
    } else {
      printf("| model error | Simulation call assert() at time %f\nLevel : error\nMessage : %s",
             time, TermMsg.c_str());
      // Thrown with the time only, so getMessage() gives the empty text.
      throw TerminateSimulationException(time);
    }
  }
  if (terminationTerminate) {
    printf("| model terminate | Simulation call terminate() at time %f\nMessage : %s", time,
           TermMsg.c_str());
    throw TerminateSimulationException(time);
  }
}


// Without a time argument, getTime() gives 0.0.
TerminateSimulationException::TerminateSimulationException() : currentTime(0.0) {}
TerminateSimulationException::TerminateSimulationException(const std::string& msg)
    : currentTime(0.0), errorMessage(msg) {}
TerminateSimulationException::TerminateSimulationException(double time) : currentTime(time) {}
TerminateSimulationException::TerminateSimulationException(double time, const std::string& msg)
    : currentTime(time), errorMessage(msg) {}
TerminateSimulationException::~TerminateSimulationException() {}
