// The csv result writer: streams one line per output point; a failed write or close is
// reported when the file is completed.
#include "simulation_result_csv.h"

#include <cerrno>
#include <cstring>

#include "rtclock.h"
#include "simulation_runtime.h"

namespace {

// Arithmetic negation that wraps for the most negative value instead of overflowing.
modelica_integer negated(modelica_integer v) {
  return static_cast<modelica_integer>(0u - static_cast<uint32_t>(v));
}

// A column name between double quotes, a quote inside it doubled, and the separator.
void writeQuotedName(FILE* f, const char* name) {
  std::fputc('"', f);
  for (const char* p = name; *p; ++p) {
    if (*p == '"') std::fputc('"', f);
    std::fputc(*p, f);
  }
  std::fputs("\",", f);
}

// Calls onReal(name, value) and onInt(name, value) for every written column after time, in
// the text column order.
template <class Real, class Int>
void forEachColumn(const DATA& d, Real onReal, Int onInt) {
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesFilterOutput[i]) onReal(d.statesNames[i].name, d.states[i]);
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesDerivativesFilterOutput[i])
      onReal(d.stateDerivativesNames[i].name, d.statesDerivatives[i]);
  for (int i = 0; i < d.nAlgebraic; ++i)
    if (!d.algebraicsFilterOutput[i]) onReal(d.algebraicsNames[i].name, d.algebraics[i]);
  for (int i = 0; i < d.nAlias; ++i)
    if (!d.aliasFilterOutput[i]) {
      const double v = *d.realAlias[i].alias;
      onReal(d.alias_names[i].name, d.realAlias[i].negate ? -v : v);
    }
  const DATA_INT& iv = d.intVariables;
  for (int i = 0; i < iv.nAlgebraic; ++i)
    if (!iv.algebraicsFilterOutput[i]) onInt(d.int_alg_names[i].name, iv.algebraics[i]);
  for (int i = 0; i < iv.nAlias; ++i)
    if (!iv.aliasFilterOutput[i]) {
      const modelica_integer v = *iv.alias[i].alias;
      onInt(d.int_alias_names[i].name, iv.alias[i].negate ? negated(v) : v);
    }
  const DATA_BOOL& bv = d.boolVariables;
  for (int i = 0; i < bv.nAlgebraic; ++i)
    if (!bv.algebraicsFilterOutput[i]) onInt(d.bool_alg_names[i].name, bv.algebraics[i]);
  for (int i = 0; i < bv.nAlias; ++i)
    if (!bv.aliasFilterOutput[i]) {
      const modelica_integer v = *bv.alias[i].alias;
      onInt(d.bool_alias_names[i].name, bv.alias[i].negate ? -v : v);
    }
}

}  // namespace

simulation_result_csv::simulation_result_csv(const char* filename, long numpoints)
    : simulation_result(filename, numpoints), outFile(std::fopen(filename, "w")) {
  if (outFile == nullptr) {
    std::fprintf(stderr, "Error, couldn't create output file: [%s] because of %s", filename,
                 std::strerror(errno));
    throw SimulationResultFileOpenException();
  }
  std::fputs("\"time\",", outFile);
  forEachColumn(
      *globalData, [this](const char* name, double) { writeQuotedName(outFile, name); },
      [this](const char* name, modelica_integer) { writeQuotedName(outFile, name); });
  std::fputc('\n', outFile);
  noteWriteError();
}

// Errors are sticky on the stream; the first one's cause is kept for the message.
void simulation_result_csv::noteWriteError() {
  if (writeErrno == 0 && std::ferror(outFile)) writeErrno = errno != 0 ? errno : EIO;
}

simulation_result_csv::~simulation_result_csv() {
  if (outFile == nullptr) return;
  rt_tick(RT_CLOCK_OUTPUT);
  std::fclose(outFile);
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_csv::emit() {
  storeExtrapolationData();
  rt_tick(RT_CLOCK_OUTPUT);
  std::fprintf(outFile, "%.16g,", globalData->timeValue);
  forEachColumn(
      *globalData, [this](const char*, double v) { std::fprintf(outFile, "%.16g,", v); },
      [this](const char*, modelica_integer v) { std::fprintf(outFile, "%i,", v); });
  std::fputc('\n', outFile);
  noteWriteError();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_csv::finish() {
  if (outFile == nullptr) return;
  rt_tick(RT_CLOCK_OUTPUT);
  std::fflush(outFile);
  noteWriteError();
  int err = writeErrno;
  if (std::fclose(outFile) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  outFile = nullptr;
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (err != 0) {
    std::fprintf(stderr, "Error, couldn't write output file: [%s] because of %s\n", filename,
                 std::strerror(err));
    throw SimulationResultFileCloseException();
  }
}
