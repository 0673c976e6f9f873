// callSolver: the result writer of the run, the method's solver code, and the report of every
// failure of the run.
#include "call_solver.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "file_paths.h"
#include "runtime_internal.h"
#include "simulation_init.h"
#include "simulation_result_csv.h"
#include "simulation_result_mat.h"
#include "simulation_result_plt.h"
#include "solver_main.h"

namespace {

// Status of a run whose format, method, tolerance or result file is refused.
constexpr int kRefused = 1;

std::string lastFailure;

[[noreturn]] void refuse(std::string message, ksv::Stream stream) {
  throw ksv::Failure(kRefused, stream, std::move(message), ksv::Ends::run);
}

enum class Writer { empty, csv, mat, plt };

// The writer that serves the output format; raises the refusal of a format none serves.
Writer chooseWriter(const RunSettings& s) {
  if (interactiveSimulation || sim_noemit || s.outputFormat == "empty") return Writer::empty;
  if (s.outputFormat == "csv") return Writer::csv;
  if (s.outputFormat == "mat") return Writer::mat;
  if (s.outputFormat == "plt") return Writer::plt;
  refuse(ksv::formatted("Unknown output format: %s\n", s.outputFormat.c_str()), ksv::Stream::err);
}

// The mat writer takes the time span of the run instead of a point count.
std::unique_ptr<simulation_result> createResultWriter(Writer kind, const RunSettings& s,
                                                      long numpoints) {
  const char* file = s.resultFile.c_str();
  switch (kind) {
    case Writer::csv:
      return std::make_unique<simulation_result_csv>(file, numpoints);
    case Writer::mat:
      return std::make_unique<simulation_result_mat>(file, s.start, s.stop);
    case Writer::plt:
      return std::make_unique<simulation_result_plt>(file, numpoints);
    case Writer::empty:
      break;
  }
  return std::make_unique<simulation_result_empty>(file, numpoints);
}

// Raises the refusal of an output grid the solver loop could never finish: a start or stop
// time or a step that is not a finite number, a stop time before the start time, a negative
// step, a step too small to move the time on, or more output steps than a 32-bit count holds.
void checkOutputGrid(const RunSettings& s) {
  for (const auto& [name, time] : {std::pair{"start", s.start}, std::pair{"stop", s.stop}}) {
    if (!std::isfinite(time))
      refuse(ksv::formatted("Error: the %s time %g is not a finite number.\n", name, time),
             ksv::Stream::err);
  }
  if (s.stop < s.start)
    refuse(ksv::formatted("Error: the stop time %g lies before the start time %g.\n", s.stop,
                          s.start),
           ksv::Stream::err);
  const double step = s.outputInterval();
  if (negativeOrNotFinite(step))
    refuse(ksv::formatted("Error: the step size %g is negative or not a finite number.\n", step),
           ksv::Stream::err);
  if (s.stop <= s.start) return;
  if (!advancesTheTime(s.start, step) || s.stop - step == s.stop)
    refuse(ksv::formatted("Error: the step size %g is too small to advance the time from %g to "
                          "%g.\n",
                          step, s.start, s.stop),
           ksv::Stream::err);
  const double steps = (s.stop - s.start) / step;
  if (steps > INT32_MAX)
    refuse(ksv::formatted("Error: %g output steps from %g to %g are more than %d.\n", steps,
                          s.start, s.stop, INT32_MAX),
           ksv::Stream::err);
}

// The solver code of a method name; raises the refusal of a name no method serves. Only with
// announce does it trace the method and set the Jacobian flag a method name selects.
int solverCode(const std::string& method, bool announce) {
  if (method.empty()) {
    if (announce && ksv::tracing(LOG_SOLVER)) std::printf("No solver is set, using dassl.\n");
    return SOLVER_DASSL;
  }
  struct Inline {
    const char* name;
    const char* define;
  };
  const Inline inlines[] = {{"inline-euler", "_KSV_INLINE_EULER"},
                            {"inline-rungekutta", "_KSV_INLINE_RK"}};
  int code = 0;
  if (method == "euler") {
    code = SOLVER_EULER;
  } else if (method == "rungekutta") {
    code = SOLVER_RUNGEKUTTA;
  } else if (method == "dassl" || method == "dassl2") {
    code = SOLVER_DASSL;
  } else if (method == "dassljac") {
    if (announce) jac_flag = 1;
    code = SOLVER_DASSL;
  } else if (method == "dasslnum") {
    if (announce) num_jac_flag = 1;
    code = SOLVER_DASSL;
  } else {
    for (const Inline& in : inlines) {
      if (method != in.name) continue;
      if (_ksv_force_solver != nullptr && method == _ksv_force_solver) {
        code = SOLVER_INLINE;
        break;
      }
      refuse(ksv::formatted("Recognized solver: %s, but the executable was not compiled with "
                            "support for it. Compile with -D%s.\n",
                            method.c_str(), in.define),
             ksv::Stream::out);
    }
  }
  if (code == 0)
    refuse(ksv::formatted("Unrecognized solver: %s; valid solvers are dassl,euler,rungekutta,"
                          "dassl2,inline-euler or inline-rungekutta.\n",
                          method.c_str()),
           ksv::Stream::out);
  if (announce && ksv::tracing(LOG_SOLVER))
    std::printf("Recognized solver: %s.\n", method.c_str());
  return code;
}

// Raises the refusal of a tolerance that the DAE integrator cannot use, for the methods that
// integrate with it: one that is not a positive finite number.
void checkTolerance(const RunSettings& s, int code) {
  if (code != SOLVER_DASSL || (s.tolerance > 0 && std::isfinite(s.tolerance))) return;
  refuse(ksv::formatted("Error: the tolerance %g is not a positive finite number, which the "
                        "method %s needs.\n",
                        s.tolerance, s.method.empty() ? "dassl" : s.method.c_str()),
         ksv::Stream::err);
}

// Raises the refusal of a file the run writes (the result file when it writes one, then the
// other files in the order it writes them) that is the start-value file or an earlier of them,
// or, for a file besides the result, whose open would fail: its name leads to no file, to a
// folder, to a file it may not write, or into a folder that takes no new file; or, for a file of
// the profiling report, whose name leads to anything but a regular file. The result file's open
// is left to its writer, which refuses it before the run in each format's own words.
void checkOutputFiles(const RunSettings& s, bool writesResult) {
  std::vector<OutputFile> files;
  if (!s.startValueFile.empty()) files.push_back({s.startValueFile, "start-value file"});
  const size_t firstOther = files.size() + (writesResult ? 1 : 0);
  if (writesResult) files.push_back({s.resultFile, "result file"});
  files.insert(files.end(), s.otherOutputs.begin(), s.otherOutputs.end());
  std::vector<WrittenFile> written;
  for (const OutputFile& f : files) written.push_back(writtenFile(f.name));
  for (size_t later = 0; later < files.size(); ++later) {
    const OutputFile& a = files[later];
    if (later >= firstOther) {
      // Told before the open's error, which a socket gives; a folder is the open's refusal.
      const mode_t type = written[later].type;
      if (a.regularOnly && type != 0 && !S_ISREG(type) && !S_ISDIR(type))
        refuse(ksv::formatted("Error: the %s %s is not a regular file, which the profiling "
                              "report needs.\n",
                              a.kind, a.name.c_str()),
               ksv::Stream::err);
      if (const int error = creationError(a.name))
        refuse(ksv::formatted("Error, couldn't create output file: [%s] because of %s\n",
                              a.name.c_str(), std::strerror(error)),
               ksv::Stream::err);
    } else if (written[later].error != 0) {
      continue;
    }
    for (size_t earlier = 0; earlier < later; ++earlier) {
      if (written[earlier].error != 0 || written[later].key != written[earlier].key) continue;
      const OutputFile& b = files[earlier];
      refuse(ksv::formatted("Error: the %s %s would overwrite the %s %s.\n", a.kind,
                            a.name.c_str(), b.kind, b.name.c_str()),
             ksv::Stream::err);
    }
  }
}

// sim_result refers to the writer of the run only while the run lasts.
struct PublishedWriter {
  explicit PublishedWriter(simulation_result* writer) { sim_result = writer; }
  ~PublishedWriter() { sim_result = nullptr; }
  PublishedWriter(const PublishedWriter&) = delete;
  PublishedWriter& operator=(const PublishedWriter&) = delete;
};

int reported(const ksv::Failure& failure) {
  if (failure.ends() == ksv::Ends::program) throw;
  // An empty message was printed where the failure happened, which noted it.
  if (!failure.message().empty()) noteRunFailure(failure.message());
  failure.report();
  return failure.status();
}

}  // namespace

int runSimulation(const RunSettings& s) {
  lastFailure.clear();
  const long numpoints = 2 * (s.outputSteps + globalData->nSampleTimes);
  std::unique_ptr<simulation_result> writer;
  int result = kRefused;
  try {
    // Refused before the file is opened, so that an earlier result stays as it was.
    checkOutputGrid(s);
    const Writer kind = chooseWriter(s);
    checkTolerance(s, solverCode(s.method, false));
    checkInitializationChoices(s);
    checkOutputFiles(s, kind != Writer::empty);
    // The solver loop computes them again; a run without a result file has none to keep.
    if (kind != Writer::empty) computeBoundParameters(s);
    writer = createResultWriter(kind, s, numpoints);
  } catch (const ksv::Failure& f) {
    return reported(f);
  }
  PublishedWriter published(writer.get());
  try {
    if (ksv::tracing(LOG_SOLVER))
      std::printf("Allocated simulation result data storage for method '%s' and file='%s'\n",
                  writer->result_type(), s.resultFile.c_str());
    result = solver_main(s, solverCode(s.method, true));
  } catch (const ksv::Failure& f) {
    result = reported(f);
  }
  // Completed also after a failed row, so that the rows stored so far are kept.
  try {
    writer->finish();
  } catch (const ksv::Failure& f) {
    result = reported(f);
  }
  return result;
}

void noteRunFailure(const std::string& message) { lastFailure = message; }

std::string lastRunFailure() { return lastFailure; }

int callSolver(int argc, char** argv, std::string method, std::string outputFormat,
               std::string resultFileName, double start, double stop, double stepSize,
               long outputSteps, double tolerance) {
  return runSimulation(runSettings(readCommandLine(argc, argv), std::move(method),
                                   std::move(outputFormat), std::move(resultFileName), start,
                                   stop, stepSize, outputSteps, tolerance));
}
