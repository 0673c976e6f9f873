// Exact records of our integrator's results: per case the counts, a checksum of the solution
// at every output time and the final state, all bits of each number kept.
#include "state_record.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ksv_failure.h"

namespace ksv::bench {
namespace {

// FNV-1a over the bytes of every output value.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL, kFnvPrime = 1099511628211ULL;

std::uint64_t checksum(const Trajectory& outputs) {
  std::uint64_t hash = kFnvOffset;
  for (const std::vector<double>& state : outputs)
    for (double v : state) {
      unsigned char bytes[sizeof v];
      std::memcpy(bytes, &v, sizeof v);
      for (unsigned char b : bytes) hash = (hash ^ b) * kFnvPrime;
    }
  return hash;
}

std::string case_name(const RecordedCase& c) {
  char name[128];
  std::snprintf(name, sizeof name, "%s/N:%d/rtol:%g/%s", c.problem->name().c_str(),
                c.problem->size(), c.rtol,
                c.jacobian == JacobianKind::analytic ? "analytic" : "dq");
  return name;
}

// One line: name, steps, residual calls, Jacobians, checksum, then the final state.
std::string record_line(const RecordedCase& c) {
  const Outcome outcome = solve_dassl(*c.problem, c.problem->tolerances(c.rtol), c.jacobian);
  std::ostringstream line;
  char number[64];
  line << case_name(c) << ' ' << outcome.counts.steps << ' ' << outcome.counts.residuals << ' '
       << outcome.counts.jacobians << ' ' << std::hex << checksum(outcome.outputs) << std::dec;
  for (double v : outcome.outputs.back()) {
    std::snprintf(number, sizeof number, " %a", v);
    line << number;
  }
  return line.str();
}

}  // namespace

int record_states(const std::vector<RecordedCase>& cases, const std::string& path) {
  std::ofstream file(path);
  try {
    for (const RecordedCase& c : cases) file << record_line(c) << '\n';
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s", failure.message().c_str());
    return 1;
  }
  file.close();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int compare_states(const std::vector<RecordedCase>& cases, const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  int differing = 0;
  for (const RecordedCase& c : cases) {
    std::string expected, actual;
    std::getline(file, expected);
    try {
      actual = record_line(c);
    } catch (const Failure& failure) {
      actual = failure.message();
    }
    if (actual != expected) {
      ++differing;
      std::printf("DIFFERS: %s\n", case_name(c).c_str());
    }
  }
  std::printf("%zu cases compared, %d differ\n", cases.size(), differing);
  return differing == 0 ? 0 : 1;
}

}  // namespace ksv::bench
