// The per-step profiling record of the solver loop.
#include "solver_step_profile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "rtclock.h"
#include "runtime_internal.h"
#include "stream_close.h"

std::string stepProfileFileName() {
  return std::string(globalData->modelFilePrefix) + "_prof.data";
}

void StepProfile::open() {
  const std::string name = stepProfileFileName();
  file_ = std::fopen(name.c_str(), "wb");
  if (!file_)
    std::fprintf(stderr, "Warning: Time measurements output file %s could not be opened: %s\n",
                 name.c_str(), std::strerror(errno));
}

void StepProfile::close() {
  if (!file_) return;
  // A short run's records are all still in the stream's buffer: the close is their only write.
  const int error = closeStream(file_);
  file_ = nullptr;
  if (error != 0)
    std::fprintf(stderr, "Warning: Time measurements output file %s could not be written: %s\n",
                 stepProfileFileName().c_str(), std::strerror(error));
}

void StepProfile::startStep(int nProfiled) {
  if (!measure_time_flag) return;
  for (int k = 0; k < nProfiled; ++k) rt_clear(RT_CLOCK_FIRST_PROFILED + k);
  rt_clear(RT_CLOCK_STEP);
  rt_tick(RT_CLOCK_STEP);
}

void StepProfile::writeStep(int nProfiled) {
  if (!file_) return;
  rt_tick(RT_CLOCK_OVERHEAD);
  rt_accumulate(RT_CLOCK_STEP);
  const uint32_t step = stepNumber_++;
  const double time = globalData->timeValue;
  const double stepTime = rt_accumulated(RT_CLOCK_STEP);
  bool ok = put(step) && put(time) && put(stepTime);
  for (int k = 0; ok && k < nProfiled; ++k) ok = put(rt_ncall(RT_CLOCK_FIRST_PROFILED + k));
  for (int k = 0; ok && k < nProfiled; ++k) ok = put(rt_accumulated(RT_CLOCK_FIRST_PROFILED + k));
  rt_accumulate(RT_CLOCK_OVERHEAD);
  if (!ok) {
    std::fprintf(stderr, "Warning: Disabled time measurements because the output file could not "
                         "be generated: %s\n", std::strerror(errno));
    // Said once: the rest in the buffer is lost with the records that failed.
    std::fclose(file_);
    file_ = nullptr;
  }
}
