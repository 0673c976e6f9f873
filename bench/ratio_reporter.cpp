// The ratio table after Google Benchmark's own: time, residual calls, steps and Jacobian
// evaluations ours / IDA's, and both errors. Cases where one side is missing or failed are left
// out. CPU time, since other work on a shared machine stretches the wall-clock time; with
// repetitions the median counts, else the fastest run.
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace ksv::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
    const std::string name = run.run_name.str();
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string key = name.substr(0, slash), side = name.substr(slash + 1);
    const double seconds =
        run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    auto [entry, fresh] = figures_[key].try_emplace(side);
    Figures& figures = entry->second;
    if (figures.median) continue;
    figures.seconds = fresh || median ? seconds : std::min(figures.seconds, seconds);
    figures.median = median;
    for (const auto& [counter, value] : run.counters) figures.counters[counter] = value.value;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  char line[256];
  std::snprintf(line, sizeof line, "\n%-40s %10s %10s %6s %9s %9s %6s %6s %6s %9s %9s\n",
                "ours / IDA", "ms ours", "ms IDA", "time", "res ours", "res IDA", "res", "steps",
                "jacs", "err ours", "err IDA");
  out << line;
  for (const std::string& key : cases_) {
    const auto& sides = figures_[key];
    if (!sides.contains(kOurs) || !sides.contains(kIda)) continue;
    const Figures &ours = sides.at(kOurs), &ida = sides.at(kIda);
    auto count = [](const Figures& f, const char* name) {
      const auto it = f.counters.find(name);
      return it == f.counters.end() ? 0.0 : it->second;
    };
    auto ratio = [&](const char* name) { return count(ours, name) / count(ida, name); };
    std::snprintf(line, sizeof line,
                  "%-40s %10.3f %10.3f %6.2f %9.0f %9.0f %6.2f %6.2f %6.2f %9.3g %9.3g\n",
                  key.c_str(), 1e3 * ours.seconds, 1e3 * ida.seconds, ours.seconds / ida.seconds,
                  count(ours, kResiduals), count(ida, kResiduals), ratio(kResiduals), ratio(kSteps),
                  ratio(kJacobians), count(ours, kError), count(ida, kError));
    out << line;
  }
  out << "(ms: CPU time, the median of the repetitions, else the fastest run; error: the largest\n"
         "|y - reference| / (rtol*|reference| + atol) over all output times)\n";
  out.flush();
}

}  // namespace ksv::bench
