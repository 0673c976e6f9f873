/* Time measurement in generated model code: a model file compiled with KSV_MEASURE_TIME sets
 * measure_time_flag to KSV_MODEL_MEASURES_TIME and times each evaluation of its profile blocks
 * with KSV_PROFILE_BLOCK; compiled without it, both leave the code as it was. */
#ifndef MODEL_TIME_MEASUREMENT_H
#define MODEL_TIME_MEASUREMENT_H

#include "rtclock.h"
#include "simulation_runtime.h"

#ifdef KSV_MEASURE_TIME
#define KSV_MODEL_MEASURES_TIME 1
#else
#define KSV_MODEL_MEASURES_TIME 0
#endif

#ifdef __cplusplus

namespace ksv {

/* Accumulates the clock of profile block j of the record from its construction to its end. */
class ProfileBlockTimer {
 public:
  ProfileBlockTimer(const DATA* data, int block)
      : clock_(RT_CLOCK_FIRST_PROFILED + data->nFunctions + block) {
    rt_tick(clock_);
  }
  ~ProfileBlockTimer() { rt_accumulate(clock_); }
  ProfileBlockTimer(const ProfileBlockTimer&) = delete;
  ProfileBlockTimer& operator=(const ProfileBlockTimer&) = delete;

 private:
  int clock_;
};

}  // namespace ksv

/* Times the rest of the enclosing scope as profile block j of the record data. */
#ifdef KSV_MEASURE_TIME
#define KSV_PROFILE_BLOCK(data, block) \
  const ksv::ProfileBlockTimer ksvProfileBlockTimer(data, block)
#else
#define KSV_PROFILE_BLOCK(data, block) ((void)sizeof(data), (void)sizeof(block))
#endif

#endif

#endif
