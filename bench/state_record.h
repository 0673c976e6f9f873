// Our integrator's results on the benchmark problems written exactly (hexadecimal floating
// point), so that two builds can be compared bit for bit: a faster build must not move one bit.
#ifndef KSV_BENCH_STATE_RECORD_H
#define KSV_BENCH_STATE_RECORD_H

#include <string>
#include <vector>

#include "integrators.h"

namespace ksv::bench {

struct RecordedCase {
  const Problem* problem;
  double rtol;
  JacobianKind jacobian;
};

// Solves every case once and writes one line per case to path. Returns 0, or 1 with a message
// when the file cannot be written or a case fails.
int record_states(const std::vector<RecordedCase>& cases, const std::string& path);
// Solves every case once and compares with the lines that record_states wrote to path. Returns
// 0 when every line is equal, else 1 with each differing case named.
int compare_states(const std::vector<RecordedCase>& cases, const std::string& path);

}  // namespace ksv::bench

#endif
