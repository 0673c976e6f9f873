// The command line read into one record, and the output interval of a run.
#include "run_settings.h"

#include <cstdlib>
#include <utility>

#include "options.h"
#include "simulation_runtime.h"

namespace {

constexpr long kMaxPort = 65535;

}  // namespace

int verboseLevel(int argc, char** argv) {
  const std::optional<std::string> value = getFlagValue("lv", argc, argv);
  if (!value) return 0;
  // Each name is searched for anywhere in the value, so any separator works and unknown text is
  // ignored. For example, "LOG_STATS,LOG_JAC" sets both bits.
  const std::pair<const char*, int> levels[] = {
      {"LOG_STATS", LOG_STATS},   {"LOG_JAC", LOG_JAC},
      {"LOG_ENDJAC", LOG_ENDJAC}, {"LOG_INIT", LOG_INIT},
      {"LOG_RES_INIT", LOG_RES_INIT}, {"LOG_SOLVER", LOG_SOLVER},
      {"LOG_EVENTS", LOG_EVENTS}, {"LOG_NONLIN_SYS", LOG_NONLIN_SYS},
      {"LOG_ZEROCROSSINGS", LOG_ZEROCROSSINGS}, {"LOG_DEBUG", LOG_DEBUG}};
  int level = 0;
  for (const auto& [name, bits] : levels) {
    // ORing means a name given twice counts once.
    if (value->find(name) != std::string::npos) level |= bits;
  }
  return level;
}

int portFromFlag(int argc, char** argv) {
  const std::optional<std::string> value = getFlagValue("port", argc, argv);
  if (!value) return kDefaultControlPort;
  char* end = nullptr;
  const long port = std::strtol(value->c_str(), &end, 10);
  // end == start means no digits were read. Text after the digits is accepted, so "8080x" gives
  // 8080. Zero, negatives and overflowed values (strtol then returns LONG_MAX) fall back to the
  // default.
  if (end == value->c_str() || port < 1 || port > kMaxPort) return kDefaultControlPort;
  return static_cast<int>(port);
}

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine c;
  c.argc = argc;
  c.argv = argv;
  c.help = flagSet("?", argc, argv) || flagSet("help", argc, argv);
  c.verbose = flagSet("v", argc, argv);
  c.logLevel = verboseLevel(argc, argv);
  c.noemit = flagSet("noemit", argc, argv);
  c.jac = flagSet("jac", argc, argv);
  c.numjac = flagSet("numjac", argc, argv);
  c.interactive = flagSet("interactive", argc, argv);
  // This records that -port was present even when its value is rejected and port falls back to the
  // default.
  c.portGiven = flagSet("port", argc, argv);
  c.port = portFromFlag(argc, argv);
  c.measureTime = flagSet("mt", argc, argv);
  c.linearize = flagSet("l", argc, argv);
  // linearize is set by "-l" alone. linearizeTime takes whatever argument follows, so "-l -f x"
  // gives "-f".
  c.linearizeTime = getFlagValue("l", argc, argv);
  c.startValueFile = getFlagValue("f", argc, argv);
  c.resultFile = getFlagValue("r", argc, argv);
  c.method = getFlagValue("m", argc, argv);
  c.methodOverride = getFlagValue("s", argc, argv);
  c.plotFormat = getFlagValue("measureTimePlotFormat", argc, argv);
  c.initMethod = getFlagValue("iim", argc, argv);
  c.initOptimizer = getFlagValue("iom", argc, argv);
  c.oldInitFlag = getFlagValue("im", argc, argv);
  return c;
}

double RunSettings::outputInterval() const {
  // With 0 to 5 in 500 steps this gives 0.01. Otherwise the step size is used, or 0.001 when it is
  // 0.
  if (outputSteps >= 1) return (stop - start) / outputSteps;
  return outputIntervalOf(stepSize);
}

RunSettings runSettings(const CommandLine& commandLine, std::string method,
                        std::string outputFormat, std::string resultFile, double start,
                        double stop, double stepSize, long outputSteps, double tolerance) {
  RunSettings s;
  s.start = start;
  s.stop = stop;
  s.stepSize = stepSize;
  s.outputSteps = outputSteps;
  s.tolerance = tolerance;
  s.method = std::move(method);
  s.outputFormat = std::move(outputFormat);
  s.resultFile = std::move(resultFile);
  // Only the initialization choices come from the command line. variableFilter, startValueFile and
  // otherOutputs keep their empty defaults.
  s.initMethod = commandLine.initMethod;
  s.initOptimizer = commandLine.initOptimizer;
  s.oldInitFlag = commandLine.oldInitFlag;
  return s;
}
