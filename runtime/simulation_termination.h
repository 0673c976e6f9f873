/* Model asserts and terminate requests: the record generated code fills, their report, and the
 * exception that ends a simulation run. */
#ifndef SIMULATION_TERMINATION_H
#define SIMULATION_TERMINATION_H

#include "simulation_runtime.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* Position of the last failed assert or terminate; generated code copies a whole record. */
extern ksv_fileInfo TermInfo;
extern int terminationAssert;
extern int terminationTerminate;
extern int warningLevelAssert;

/* TermMsg := a copy of msg; a null msg gives the empty text. */
void setTermMsg(const char* msg);
/* Reports a recorded assert or terminate request; raises TerminateSimulationException for an
 * error-level assert or a terminate. Changes none of the flags. */
void checkTermination(void);

#ifdef __cplusplus
} /* extern "C" */

/* Message of the last failed assert or terminate. */
extern std::string TermMsg;

/* Ends a simulation run: the time at which it happened and the message to print. */
class TerminateSimulationException {
 public:
  TerminateSimulationException();
  explicit TerminateSimulationException(const std::string& msg);
  explicit TerminateSimulationException(double time);
  TerminateSimulationException(double time, const std::string& msg);
  virtual ~TerminateSimulationException();

  const std::string& getMessage() const { return errorMessage; }
  double getTime() const { return currentTime; }

 protected:
  double currentTime;
  std::string errorMessage;
};

#endif

#endif
