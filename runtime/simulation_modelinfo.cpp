// The profiling report: the XML report and the gnuplot script written from the profiling
// clocks, and the runs of gnuplot and xsltproc that turn them into plots and an HTML page.
#include "simulation_modelinfo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rtclock.h"
#include "stream_close.h"

extern char** environ;

namespace {

// The document type of the report: it declares the ids and references, not every element of
// the body.
constexpr const char* kDocumentType =
    "<!DOCTYPE doc [  <!ELEMENT simulation (modelinfo, variables, functions, equations)>  "
    "<!ATTLIST variable id ID #REQUIRED>  <!ELEMENT equation (refs)>  <!ATTLIST equation id ID "
    "#REQUIRED>  <!ELEMENT profileblocks (profileblock*)>  <!ELEMENT profileblock (refs, ncall, "
    "time, maxTime)>  <!ELEMENT refs (ref*)>  <!ATTLIST ref refid IDREF #REQUIRED>  ]>\n";

constexpr int kGlobalStepPlotId = 999;
constexpr size_t kDateCapacity = 250;
// Margins around the call-count range of a count plot.
constexpr double kCountRangeBelow = 0.99;
constexpr double kCountRangeAbove = 1.01;
constexpr const char* kDefaultPlotFormat = "svg";
constexpr const char* kThumbnailTerminal = "png";
constexpr const char* kThumbnailEnding = "thumb.png";
// A canvas that holds a small plot with its tick labels; gnuplot warns of one too small.
constexpr const char* kThumbnailSize = "240,180";
constexpr const char* kFullPngSize = "640,480";
// A plot of a run without records, its axes only: gnuplot stops at a plot without points
// unless both ranges are given, and warns of a data file without points, but not of NaN.
constexpr const char* kEmptyPlot = "plot [0:1][0:1] NaN w l lw 1\n";

// Places in the installation directory.
constexpr const char* kHomeVariable = "KESTRIVALOONHOME";
constexpr const char* kGnuplotInHome = "/lib/ksv/libexec/gnuplot/binary/gnuplot";
constexpr const char* kXsltprocInHome = "/lib/ksv/libexec/xsltproc/xsltproc";
constexpr const char* kStyleSheetInHome = "/share/ksv/scripts/default_profiling.xsl";

constexpr const char* kHtmlWarning =
    "Warning: Failed to generate html version of profiling results: %s\n";

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The format reaches the script as a terminal name and as part of file names, so only a plain
// name is accepted.
bool isTerminalName(const char* format) {
  if (format == nullptr || !isAsciiLetter(format[0])) return false;
  for (const char* c = format + 1; *c != '\0'; ++c)
    if (!isAsciiLetter(*c) && !isAsciiDigit(*c) && *c != '_') return false;
  return true;
}

// A title for a double-quoted gnuplot string: gnuplot substitutes commands in backquotes even
// there, and a quote, backslash or line end would end the string or the command.
std::string gnuplotTitle(const char* title) {
  std::string text = title != nullptr ? title : "";
  for (char& c : text) {
    if (c == '"' || c == '`') c = '\'';
    else if (c == '\\') c = '/';
    else if (isControl(static_cast<unsigned char>(c))) c = ' ';
  }
  return text;
}

// The plot format the report draws with: a plain terminal name, else the default.
const char* usableFormat(const char* plotFormat) {
  return isTerminalName(plotFormat) ? plotFormat : kDefaultPlotFormat;
}

// A plot of plot group id: its time plot, or its call-count plot, with the file ending.
std::string plotName(const std::string& prefix, int id, bool count, const char* ending) {
  return prefix + "_prof." + std::to_string(id) + (count ? "_count." : ".") + ending;
}

std::string pageFile(const std::string& prefix) { return prefix + "_prof.html"; }

// The size of a regular file in bytes; -1 when it is no regular file or cannot be opened. Only a
// regular file is opened, and without waiting (it may have become a FIFO since), never read: a
// FIFO would hold the report up, a device may have no end.
long fileSize(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? static_cast<long>(st.st_size) : -1;
}

// ---- gnuplot script ----

void timePlot(FILE* f, const char* prefix, int n, int index, bool records) {
  if (!records) {
    std::fputs(kEmptyPlot, f);
    return;
  }
  std::fprintf(f,
               "plot \"%s_prof.data\" binary format=\"%%*uint32%%2double%%*%duint32%%%ddouble\" "
               "using 1:%d w l lw 1\n",
               prefix, n, n, index + 3);
}

void countPlot(FILE* f, const char* prefix, int n, int index, bool records) {
  if (!records) {
    std::fputs(kEmptyPlot, f);
    return;
  }
  std::fprintf(f,
               "plot \"%s_prof.data\" binary format=\"%%*uint32%%*2double%%%duint32%%*%ddouble\" "
               "using %d w l lw 1\n",
               prefix, n, n, index + 1);
}

// The y-range of a count plot from the call-count extremes of the timer. Without any counted
// call the extremes give no range, and gnuplot stops at an empty one.
void countRange(FILE* f, int index) {
  const uint32_t lowest = rt_ncall_min(RT_CLOCK_FIRST_PROFILED + index);
  const uint32_t highest = rt_ncall_max(RT_CLOCK_FIRST_PROFILED + index);
  if (highest == 0) {
    std::fputs("set yrange [*:*]\n", f);
    return;
  }
  std::fprintf(f, "set yrange [%f:%f]\n", static_cast<double>(lowest) * kCountRangeBelow,
               static_cast<double>(highest) * kCountRangeAbove);
}

// ---- XML report ----

void indent(FILE* f, int blanks) { std::fprintf(f, "%*s", blanks, ""); }

// One line "<tag>text</tag>" with the text escaped.
void textElement(FILE* f, int blanks, const char* tag, const char* text) {
  indent(f, blanks);
  std::fprintf(f, "<%s>", tag);
  printStrXML(f, text);
  std::fprintf(f, "</%s>\n", tag);
}

// The start of an element with an id and a name: `<tag id="id" name="name"`.
void idAndName(FILE* f, int blanks, const char* tag, int id, const char* name) {
  indent(f, blanks);
  std::fprintf(f, "<%s id=\"%d\" name=\"", tag, id);
  printStrXML(f, name);
  std::fputc('"', f);
}

void positionLine(FILE* f, int blanks, const ksv_fileInfo& info) {
  indent(f, blanks);
  std::fputs("<info filename=\"", f);
  printStrXML(f, info.filename);
  std::fprintf(f,
               "\" startline=\"%d\" startcol=\"%d\" endline=\"%d\" endcol=\"%d\" "
               "readonly=\"%s\" />\n",
               info.lineStart, info.colStart, info.lineEnd, info.colEnd,
               info.readonly ? "readonly" : "writable");
}

// The call count and times of a function or profiled block timer.
void timerFigures(FILE* f, int blanks, int timer) {
  indent(f, blanks);
  std::fprintf(f, "<ncall>%u</ncall>\n", rt_ncall_total(timer));
  indent(f, blanks);
  std::fprintf(f, "<time>%.9f</time>\n", rt_total(timer));
  indent(f, blanks);
  std::fprintf(f, "<maxTime>%.9f</maxTime>\n", rt_max_accumulated(timer));
}

const ksv_equationInfo& profiledBlock(const DATA& d, int j) {
  return d.equationInfo[d.equationInfo_reverse_prof_index[j]];
}

void modelInfo(FILE* f, const DATA& d, const char* date, const char* method,
               const char* outputFormat, const char* outputFilename) {
  std::fputs("<modelinfo>\n", f);
  textElement(f, 2, "name", d.modelName);
  textElement(f, 2, "prefix", d.modelFilePrefix);
  textElement(f, 2, "date", date);
  textElement(f, 2, "method", method);
  textElement(f, 2, "outputFormat", outputFormat);
  textElement(f, 2, "outputFilename", outputFilename);
  indent(f, 2);
  std::fprintf(f, "<outputFilesize>%ld</outputFilesize>\n",
               fileSize(outputFilename != nullptr ? outputFilename : ""));
  const struct {
    const char* tag;
    int timer;
  } phases[] = {{"overheadTime", RT_CLOCK_OVERHEAD}, {"preinitTime", RT_CLOCK_PREINIT},
                {"initTime", RT_CLOCK_INIT},         {"eventTime", RT_CLOCK_EVENTS},
                {"outputTime", RT_CLOCK_OUTPUT},     {"linearizeTime", RT_CLOCK_LINEARIZE},
                {"totalTime", RT_CLOCK_TOTAL}};
  for (const auto& phase : phases) {
    indent(f, 2);
    std::fprintf(f, "<%s>%f</%s>\n", phase.tag, rt_accumulated(phase.timer), phase.tag);
  }
  // The step timer is folded by the solver loop only, so its figures leave out the last step.
  indent(f, 2);
  std::fprintf(f, "<totalStepsTime>%f</totalStepsTime>\n", rt_total(RT_CLOCK_STEP));
  indent(f, 2);
  std::fprintf(f, "<numStep>%u</numStep>\n", rt_ncall_total(RT_CLOCK_STEP));
  indent(f, 2);
  std::fprintf(f, "<maxTime>%.9f</maxTime>\n", rt_max_accumulated(RT_CLOCK_STEP));
  std::fputs("</modelinfo>\n", f);
}

// The layout of one record of the per-step data file.
void dataHeader(FILE* f, const DATA& d, const std::string& dataFile, long dataSize) {
  std::fputs("<profilingdataheader>\n", f);
  textElement(f, 2, "filename", dataFile.c_str());
  indent(f, 2);
  std::fprintf(f, "<filesize>%ld</filesize>\n", dataSize);
  indent(f, 2);
  std::fputs("<format>\n", f);
  textElement(f, 4, "uint32", "step");
  textElement(f, 4, "double", "time");
  textElement(f, 4, "double", "cpu time");
  const struct {
    const char* type;
    const char* suffix;
  } columns[] = {{"uint32", " (calls)"}, {"double", " (cpu time)"}};
  for (const auto& column : columns) {
    auto entry = [&](const char* name) {
      indent(f, 4);
      std::fprintf(f, "<%s>", column.type);
      printStrXML(f, name);
      std::fprintf(f, "%s</%s>\n", column.suffix, column.type);
    };
    for (int k = 0; k < d.nFunctions; ++k) entry(d.functionNames[k].name);
    for (int j = 0; j < d.nProfileBlocks; ++j) entry(profiledBlock(d, j).name);
  }
  indent(f, 2);
  std::fputs("</format>\n", f);
  std::fputs("</profilingdataheader>\n", f);
}

void variables(FILE* f, const DATA& d) {
  const struct {
    const ksv_varInfo* names;
    int count;
  } tables[] = {{d.statesNames, d.nStates},
                {d.stateDerivativesNames, d.nStates},
                {d.algebraicsNames, d.nAlgebraic},
                {d.parametersNames, d.nParameters},
                {d.int_alg_names, d.intVariables.nAlgebraic},
                {d.int_param_names, d.intVariables.nParameters},
                {d.bool_alg_names, d.boolVariables.nAlgebraic},
                {d.bool_param_names, d.boolVariables.nParameters},
                {d.string_alg_names, d.stringVariables.nAlgebraic},
                {d.string_param_names, d.stringVariables.nParameters}};
  std::fputs("<variables>\n", f);
  for (const auto& table : tables) {
    for (int i = 0; i < table.count; ++i) {
      const ksv_varInfo& v = table.names[i];
      idAndName(f, 2, "variable", v.id, v.name);
      std::fputs(" comment=\"", f);
      printStrXML(f, v.comment);
      std::fputs("\">\n", f);
      positionLine(f, 4, v.info);
      indent(f, 2);
      std::fputs("</variable>\n", f);
    }
  }
  std::fputs("</variables>\n", f);
}

// printPlotCommand's plot group; without records each plot shows empty axes.
void plotGroup(FILE* plotFile, const char* plotFormat, const char* title, const char* prefix,
               int n, int index, int id, bool records) {
  if (plotFile == nullptr) return;
  FILE* f = plotFile;
  const bool counted = index >= 0;
  std::fprintf(f, "set terminal %s size %s\n", kThumbnailTerminal, kThumbnailSize);
  std::fprintf(f, "set output \"%s\"\n", plotName(prefix, id, false, kThumbnailEnding).c_str());
  std::fputs("set title\nset xlabel\nset ylabel\n", f);
  timePlot(f, prefix, n, index, records);
  if (counted) {
    countRange(f, index);
    std::fprintf(f, "set output \"%s\"\n", plotName(prefix, id, true, kThumbnailEnding).c_str());
    countPlot(f, prefix, n, index, records);
    std::fputs("set yrange [*:*]\n", f);
  }
  // gnuplot keeps a terminal's options when it is chosen again, so full-size png plots would
  // keep the thumbnail size.
  if (std::strcmp(plotFormat, kThumbnailTerminal) == 0)
    std::fprintf(f, "set terminal %s size %s\n", plotFormat, kFullPngSize);
  else
    std::fprintf(f, "set terminal %s\n", plotFormat);
  std::fprintf(f, "set title \"%s\"\n", gnuplotTitle(title).c_str());
  std::fputs("set xlabel \"Global step at time\"\n", f);
  std::fputs("set ylabel \"Execution time [s]\"\n", f);
  std::fprintf(f, "set output \"%s\"\n", plotName(prefix, id, false, plotFormat).c_str());
  timePlot(f, prefix, n, index, records);
  if (counted) {
    countRange(f, index);
    std::fputs("set xlabel \"Global step number\"\n", f);
    std::fputs("set ylabel \"Execution count\"\n", f);
    std::fprintf(f, "set output \"%s\"\n", plotName(prefix, id, true, plotFormat).c_str());
    countPlot(f, prefix, n, index, records);
    std::fputs("set yrange [*:*]\n", f);
  }
}

// Writes the plot group of function or profiled block `index`, then folds its timer, whose
// figures then include the last step; returns the timer.
int plotAndFold(FILE* script, const DATA& d, const char* plotFormat, int n, bool records,
                int index, const char* title, int id) {
  const int timer = RT_CLOCK_FIRST_PROFILED + index;
  plotGroup(script, plotFormat, title, d.modelFilePrefix, n, index, id, records);
  rt_clear(timer);
  return timer;
}

void functions(FILE* f, FILE* script, const DATA& d, const char* plotFormat, int n,
               bool records) {
  std::fputs("<functions>\n", f);
  for (int k = 0; k < d.nFunctions; ++k) {
    const ksv_functionInfo& fn = d.functionNames[k];
    const int timer = plotAndFold(script, d, plotFormat, n, records, k, fn.name, fn.id);
    indent(f, 2);
    std::fprintf(f, "<function id=\"%d\">\n", fn.id);
    textElement(f, 4, "name", fn.name);
    timerFigures(f, 4, timer);
    positionLine(f, 6, fn.info);
    indent(f, 2);
    std::fputs("</function>\n", f);
  }
  std::fputs("</functions>\n", f);
}

void equations(FILE* f, const DATA& d) {
  std::fputs("<equations>\n", f);
  for (int e = 0; e < d.nEquations; ++e) {
    const ksv_equationInfo& eq = d.equationInfo[e];
    idAndName(f, 2, "equation", eq.id, eq.name);
    std::fputs(">\n", f);
    indent(f, 4);
    std::fputs("<refs>\n", f);
    for (int v = 0; v < eq.numVar; ++v) {
      indent(f, 6);
      std::fprintf(f, "<ref refid=\"%d\" />\n", eq.vars[v]->id);
    }
    indent(f, 4);
    std::fputs("</refs>\n", f);
    indent(f, 2);
    std::fputs("</equation>\n", f);
  }
  std::fputs("</equations>\n", f);
}

void profileBlocks(FILE* f, FILE* script, const DATA& d, const char* plotFormat, int n,
                   bool records) {
  std::fputs("<profileblocks>\n", f);
  for (int j = 0; j < d.nProfileBlocks; ++j) {
    const ksv_equationInfo& eq = profiledBlock(d, j);
    const int timer =
        plotAndFold(script, d, plotFormat, n, records, d.nFunctions + j, eq.name, eq.id);
    indent(f, 2);
    std::fputs("<profileblock>\n", f);
    indent(f, 4);
    std::fprintf(f, "<ref refid=\"%d\"/>\n", eq.id);
    timerFigures(f, 4, timer);
    indent(f, 2);
    std::fputs("</profileblock>\n", f);
  }
  std::fputs("</profileblocks>\n", f);
}

// ---- gnuplot and xsltproc ----

// A relative file name that begins with "-" would be read as an option.
std::string fileArgument(const std::string& name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

// The program of the installation when it is there, else the one found on PATH.
std::string program(const std::string& home, const char* inHome, const char* name) {
  const std::string installed = home + inHome;
  return access(installed.c_str(), F_OK) == 0 ? fileArgument(installed) : name;
}

std::string commandText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Runs args[0] with the argument vector args, no shell in between, and waits for it. Returns
// true when it ran and exited with status 0; false when it could not be started, was ended by
// a signal or exited with another status.
bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child writes to the same streams; what was printed so far comes first.
  std::fflush(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Empties each of names that exists, so that a plot or the page this run cannot make leaves no
// earlier run's under its name; a failure is a warning. Opened without waiting, and only a
// regular file is emptied: the check before the run refused other kinds, which one may have
// become since.
void emptyEarlier(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    int error = fd < 0 && errno != ENOENT ? errno : 0;
    if (fd >= 0) {
      struct stat st {};
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) error = errno;
      close(fd);
    }
    if (error != 0)
      std::fprintf(stderr, "Warning: The earlier profiling file %s could not be emptied: %s\n",
                   name.c_str(), std::strerror(error));
  }
}

// Whether the page was made; each failure is a warning.
bool makePlotsAndPage(const char* home, const std::string& prefix, const char* plotFilename,
                      const char* xmlFilename, const char* plotFormat) {
  if (home == nullptr) {
    std::fprintf(stderr, kHtmlWarning, "KESTRIVALOONHOME missing");
    return false;
  }
  const std::string h = home;
  const std::vector<std::string> gnuplot = {program(h, kGnuplotInHome, "gnuplot"),
                                            fileArgument(plotFilename)};
  if (!runProgram(gnuplot))
    std::fprintf(stderr, "Warning: Plot command failed: %s\n", commandText(gnuplot).c_str());
  const std::vector<std::string> xsltproc = {
      program(h, kXsltprocInHome, "xsltproc"), "-o", fileArgument(pageFile(prefix)),
      // The page links the full-size plots under the terminal's name.
      "--stringparam", "plotFormat", plotFormat, fileArgument(h + kStyleSheetInHome),
      fileArgument(xmlFilename)};
  if (runProgram(xsltproc)) return true;
  std::fprintf(stderr, kHtmlWarning, commandText(xsltproc).c_str());
  return false;
}

}  // namespace

void printStrXML(FILE* file, const char* text) {
  if (text == nullptr) return;
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&': std::fputs("&amp;", file); break;
      case '"': std::fputs("&quot;", file); break;
      case '<': std::fputs("&lt;", file); break;
      case '>': std::fputs("&gt;", file); break;
      case '\'': std::fputs("&apos;", file); break;
      default:
        // Control characters have no place in XML 1.0 text or attributes.
        if (!isControl(static_cast<unsigned char>(*c))) std::fputc(*c, file);
    }
  }
}

void printPlotCommand(FILE* plotFile, const char* plotFormat, const char* title,
                      const char* prefix, int n, int index, int id) {
  plotGroup(plotFile, plotFormat, title, prefix, n, index, id, true);
}

int printModelInfo(DATA* data, const char* xmlFilename, const char* plotFilename,
                   const char* plotFormat, const char* method, const char* outputFormat,
                   const char* outputFilename) {
  const DATA& d = *data;
  const std::string prefix = d.modelFilePrefix;
  if (!isTerminalName(plotFormat)) {
    std::fprintf(stderr, "Warning: Plot format %s is not a gnuplot terminal name; using %s\n",
                 plotFormat != nullptr ? plotFormat : "(none)", kDefaultPlotFormat);
    plotFormat = kDefaultPlotFormat;
  }

  File xml(std::fopen(xmlFilename, "w"));
  if (!xml) {
    std::fprintf(stderr, "Failed to open %s: %s\n", xmlFilename, std::strerror(errno));
    return 1;
  }
  File script(std::fopen(plotFilename, "w"));
  if (!script)
    std::fprintf(stderr, "Warning: Plots of profiling data were disabled: %s\n",
                 std::strerror(errno));
  const int n = d.nFunctions + d.nProfileBlocks;
  const std::string dataFile = prefix + "_prof.data";
  const long dataSize = fileSize(dataFile);
  // A run without a step leaves the records empty, with no points for gnuplot.
  const bool records = dataSize != 0;
  if (script) {
    std::fputs("set terminal svg\n", script.get());
    std::fputs("set nokey\n", script.get());
    plotGroup(script.get(), plotFormat, "Execution time of global steps", prefix.c_str(), n, -1,
              kGlobalStepPlotId, records);
  }

  FILE* f = xml.get();
  std::fputs(kDocumentType, f);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    std::fprintf(stderr, "time() failed: %s", std::strerror(errno));
    return 1;
  }
  char date[kDateCapacity];
  if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    std::fputs("strftime() failed", stderr);
    return 1;
  }
  std::fputs("<simulation>\n", f);
  modelInfo(f, d, date, method, outputFormat, outputFilename);
  dataHeader(f, d, dataFile, dataSize);
  variables(f, d);
  functions(f, script.get(), d, plotFormat, n, records);
  equations(f, d);
  profileBlocks(f, script.get(), d, plotFormat, n, records);
  std::fputs("</simulation>\n", f);

  if (const int error = closeStream(xml.release())) {
    std::fprintf(stderr, "Warning: Failed to write %s: %s\n", xmlFilename, std::strerror(error));
    return 1;
  }
  emptyEarlier(reportPlotsAndPage(d, plotFormat));
  if (!script) return 0;
  if (const int error = closeStream(script.release())) {
    std::fprintf(stderr, "Warning: Plots of profiling data were disabled: %s\n",
                 std::strerror(error));
    return 0;
  }
  if (makePlotsAndPage(std::getenv(kHomeVariable), prefix, plotFilename, xmlFilename,
                       plotFormat))
    std::printf("Time measurements are stored in %s_prof.html (human-readable) and %s_prof.xml "
                "(for XSL transforms or more details)\n",
                prefix.c_str(), prefix.c_str());
  else
    std::printf("Time measurements are stored in %s_prof.xml (for XSL transforms or more "
                "details)\n",
                prefix.c_str());
  return 0;
}

std::vector<std::string> reportPlotsAndPage(const DATA& data, const char* plotFormat) {
  const std::string prefix = data.modelFilePrefix;
  const char* format = usableFormat(plotFormat);
  std::vector<std::string> files;
  std::set<std::string> listed;
  const auto add = [&](std::string name) {
    if (listed.insert(name).second) files.push_back(std::move(name));
  };
  const auto group = [&](int id, bool counted) {
    for (const char* ending : {kThumbnailEnding, format}) {
      add(plotName(prefix, id, false, ending));
      if (counted) add(plotName(prefix, id, true, ending));
    }
  };
  group(kGlobalStepPlotId, false);
  for (int k = 0; k < data.nFunctions; ++k) group(data.functionNames[k].id, true);
  for (int j = 0; j < data.nProfileBlocks; ++j) group(profiledBlock(data, j).id, true);
  add(pageFile(prefix));
  return files;
}
