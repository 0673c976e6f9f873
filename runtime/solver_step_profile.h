/* The per-step profiling record of a run that measures time: one record per output step with
 * the step's number, time and duration, and the call counts and times of every profiled
 * function and equation block, in <file prefix>_prof.data. */
#ifndef SOLVER_STEP_PROFILE_H
#define SOLVER_STEP_PROFILE_H

#include <cstdint>
#include <cstdio>
#include <string>

/* The name of the file of the records: the model's file prefix + "_prof.data". */
std::string stepProfileFileName();

class StepProfile {
 public:
  StepProfile() = default;
  StepProfile(const StepProfile&) = delete;
  StepProfile& operator=(const StepProfile&) = delete;
  ~StepProfile() { close(); }

  /* Opens the file; a warning when it cannot be created, and no records then. */
  void open();
  /* Closes the file; a warning naming it when a record still buffered could not be written. */
  void close();
  /* Starts the clocks of a step (only while measuring time). */
  void startStep(int nProfiled);
  /* Writes the record of the step; a write that fails warns and ends the records. */
  void writeStep(int nProfiled);

 private:
  template <class T>
  bool put(T value) {
    return std::fwrite(&value, sizeof value, 1, file_) == 1;
  }

  FILE* file_ = nullptr;
  uint32_t stepNumber_ = 0;
};

#endif
