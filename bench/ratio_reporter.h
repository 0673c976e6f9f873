// Console output of the side-by-side benchmark: Google Benchmark's table, then one line per
// case with our figures against IDA's and their ratios.
#ifndef KSV_BENCH_RATIO_REPORTER_H
#define KSV_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace ksv::bench {

// Last part of a benchmark's name: which integrator ran the case named by the rest.
inline constexpr const char* kOurs = "dassl";
inline constexpr const char* kIda = "ida";
// Counters that every run reports.
inline constexpr const char* kSteps = "steps";
inline constexpr const char* kResiduals = "residuals";
inline constexpr const char* kJacobians = "jacobians";
inline constexpr const char* kError = "error";

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using benchmark::ConsoleReporter::ConsoleReporter;
  // Names a case, so that the table keeps the order in which the cases were registered
  // (repetitions may run them interleaved).
  void add_case(const std::string& key) { cases_.push_back(key); }
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figures {
    double seconds = 0.0;
    bool median = false;  // seconds is the median of the repetitions
    std::map<std::string, double> counters;
  };
  // Per case, in the order given; per side within a case.
  std::vector<std::string> cases_;
  std::map<std::string, std::map<std::string, Figures>> figures_;
};

}  // namespace ksv::bench

#endif
