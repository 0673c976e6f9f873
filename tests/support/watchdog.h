// A guard for tests whose fault would be a hang (a bisection or an integrator retry that never
// ends): the process is killed after a deadline, so the test fails at once instead of at the
// CTest timeout.
#ifndef KSV_TEST_WATCHDOG_H
#define KSV_TEST_WATCHDOG_H

#include <unistd.h>

namespace ksv_test {

// Seconds a guarded test may take; far above what any of them needs.
constexpr unsigned kWatchdogSeconds = 600;

/* Arms SIGALRM (whose default action ends the process) while it lives. */
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds = kWatchdogSeconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

}  // namespace ksv_test

#endif
