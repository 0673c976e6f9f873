/* The program's command line, read once into a record, and the settings of one simulation run
 * (experiment, method, format, filter, file names, initialization choices). */
#ifndef RUN_SETTINGS_H
#define RUN_SETTINGS_H

#include <cmath>
#include <optional>
#include <string>
#include <vector>

/* Every flag of the program; a flag's value is the argument that follows it. */
struct CommandLine {
  int argc = 0;
  char** argv = nullptr;

  bool help = false;         // -? or -help
  bool verbose = false;      // -v
  int logLevel = 0;          // -lv: the log levels named anywhere in its value, ORed
  bool noemit = false;       // -noemit
  bool jac = false;          // -jac
  bool numjac = false;       // -numjac
  bool interactive = false;  // -interactive
  bool portGiven = false;    // -port, with its value checked into port
  int port = 0;
  bool measureTime = false;  // -mt, a rejected flag
  bool linearize = false;    // -l, optionally with a time
  std::optional<std::string> linearizeTime;
  std::optional<std::string> startValueFile;  // -f
  std::optional<std::string> resultFile;      // -r
  std::optional<std::string> method;          // -m
  std::optional<std::string> methodOverride;  // -s
  std::optional<std::string> plotFormat;      // -measureTimePlotFormat
  std::optional<std::string> initMethod;      // -iim
  std::optional<std::string> initOptimizer;   // -iom
  std::optional<std::string> oldInitFlag;     // -im, a rejected flag
};

/* The control server port that an interactive run uses without -port. */
constexpr int kDefaultControlPort = 10501;

CommandLine readCommandLine(int argc, char** argv);

/* The log levels named anywhere in the value of -lv, ORed; 0 without a value. */
int verboseLevel(int argc, char** argv);
/* The control server port of -port: a decimal number in 1..65535, else kDefaultControlPort. */
int portFromFlag(int argc, char** argv);

/* A file a run writes besides its result file, and what it holds, as a refusal names it.
 * regularOnly: a file of the profiling report, which gnuplot and xsltproc read back or write
 * without telling a failed write, so that a device or a FIFO under its name is refused. */
struct OutputFile {
  std::string name;
  const char* kind;
  bool regularOnly = false;
};

/* The settings of one run, filled from the start-value file and the command line. */
struct RunSettings {
  double start = 0.0;
  double stop = 5.0;
  double stepSize = 0.05;
  long outputSteps = 500;
  double tolerance = 1e-4;
  std::string method;
  std::string outputFormat;
  std::string variableFilter;
  std::string resultFile;
  // The start-value file the run read; empty when it read none.
  std::string startValueFile;
  // The files the run writes besides the result file, in the order it writes them.
  std::vector<OutputFile> otherOutputs;
  // Initialization choices and the rejected old flag, from the command line.
  std::optional<std::string> initMethod;
  std::optional<std::string> initOptimizer;
  std::optional<std::string> oldInitFlag;

  /* The output interval: the span divided by the output steps when there is at least one, else
   * the step size, else 0.001. */
  double outputInterval() const;
};

/* The output interval of a step size that no output steps replace: the step size, or 0.001 for 0
 * (also for a step size that was missing, empty or not a number). */
constexpr double kDefaultOutputInterval = 0.001;
constexpr double outputIntervalOf(double stepSize) {
  return stepSize == 0 ? kDefaultOutputInterval : stepSize;
}

/* The two step sizes a run refuses: one that is negative or not a finite number, and one that
 * time's rounding loses, so that it cannot move the time on from time. */
inline bool negativeOrNotFinite(double stepSize) {
  return !std::isfinite(stepSize) || stepSize < 0;
}
inline bool advancesTheTime(double time, double stepSize) { return time + stepSize != time; }

/* The settings that callSolver's arguments and the command line give. */
RunSettings runSettings(const CommandLine& commandLine, std::string method,
                        std::string outputFormat, std::string resultFile, double start,
                        double stop, double stepSize, long outputSteps, double tolerance);

#endif
