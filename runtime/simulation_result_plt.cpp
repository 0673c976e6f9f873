// The plt result writer: rows kept in memory, the Ptolemy plot file written at completion, and
// the rows streamed to the plot viewer when the link is on.
#include "simulation_result_plt.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <new>
#include <string>

#include "rtclock.h"
#include "sendData.h"
#include "simulation_runtime.h"

namespace {

const ksv_varInfo timeValName = {0, "time", "Simulation time [s]", {"", -1, -1, -1, -1, 0}};

/* Growth of a full row buffer: geometric, plus a fixed number of rows. */
constexpr double kGrowthFactor = 1.4;
constexpr double kGrowthRows = 2000.0;

/* A product of two counts in decimal, also where it does not fit a long. */
std::string countText(long a, long b) {
  unsigned __int128 n =
      static_cast<unsigned __int128>(a < 0 ? 0 : a) * static_cast<unsigned __int128>(b < 0 ? 0 : b);
  std::string text;
  do {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return text;
}

void allocationFailed(long rows, long columns) {
  std::fprintf(stderr, "Error allocating simulation result data of size %s\n",
               countText(rows, columns).c_str());
  std::fflush(stderr);
}

}  // namespace

simulation_result_plt::simulation_result_plt(const char* filename, long numpoints)
    : simulation_result(filename, numpoints) {
  rt_tick(RT_CLOCK_OUTPUT);
  rowCapacity = numpoints;
  if (numpoints < 0) {
    std::fprintf(stderr, "Warning automatic output steps not supported in Kestrivaloon yet.\n");
    std::fflush(stderr);
    std::fprintf(stderr, "Attempt to solve this by allocating large amount of result data.\n");
    std::fflush(stderr);
    rowCapacity = numpoints == LONG_MIN ? LONG_MAX : -numpoints;
  }

  const DATA& d = *globalData;
  const auto add = [this](const ksv_varInfo& info, Column::Kind kind, const void* value,
                          int negate) {
    columns.push_back({&info, kind, value, negate != 0});
  };
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesFilterOutput[i]) add(d.statesNames[i], Column::Real, &d.states[i], 0);
  for (int i = 0; i < d.nStates; ++i)
    if (!d.statesDerivativesFilterOutput[i])
      add(d.stateDerivativesNames[i], Column::Real, &d.statesDerivatives[i], 0);
  for (int i = 0; i < d.nAlgebraic; ++i)
    if (!d.algebraicsFilterOutput[i]) add(d.algebraicsNames[i], Column::Real, &d.algebraics[i], 0);
  for (int i = 0; i < d.nAlias; ++i)
    if (!d.aliasFilterOutput[i])
      add(d.alias_names[i], Column::Real, d.realAlias[i].alias, d.realAlias[i].negate);
  const DATA_INT& iv = d.intVariables;
  for (int i = 0; i < iv.nAlgebraic; ++i)
    if (!iv.algebraicsFilterOutput[i])
      add(d.int_alg_names[i], Column::Integer, &iv.algebraics[i], 0);
  for (int i = 0; i < iv.nAlias; ++i)
    if (!iv.aliasFilterOutput[i])
      add(d.int_alias_names[i], Column::Integer, iv.alias[i].alias, iv.alias[i].negate);
  const DATA_BOOL& bv = d.boolVariables;
  for (int i = 0; i < bv.nAlgebraic; ++i)
    if (!bv.algebraicsFilterOutput[i])
      add(d.bool_alg_names[i], Column::Boolean, &bv.algebraics[i], 0);
  for (int i = 0; i < bv.nAlias; ++i)
    if (!bv.aliasFilterOutput[i])
      add(d.bool_alias_names[i], Column::Boolean, bv.alias[i].alias, bv.alias[i].negate);
  columnCount = 1 + static_cast<long>(columns.size());

  if (!reserveRows(rowCapacity)) {
    allocationFailed(rowCapacity, columnCount);
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultMallocException();
  }

  if (const char* enable = std::getenv("enableSendData"))
    Static::enabled_ = std::strcmp(enable, "1") == 0;
  if (Static::enabled()) {
    std::vector<const ksv_varInfo*> names{&timeValName};
    for (const Column& c : columns) names.push_back(c.info);
    initSendData(static_cast<int>(columnCount), names.data());
  }
  rowText.imbue(std::locale::classic());
  rt_accumulate(RT_CLOCK_OUTPUT);
}

simulation_result_plt::~simulation_result_plt() {
  if (!finished && Static::enabled()) closeSendData();
}

bool simulation_result_plt::reserveRows(long rows) {
  long doubles = 0;
  if (__builtin_mul_overflow(rows, columnCount, &doubles) ||
      static_cast<unsigned long>(doubles) > rowBuffer.max_size())
    return false;
  try {
    rowBuffer.reserve(static_cast<size_t>(doubles));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void simulation_result_plt::emit() {
  storeExtrapolationData();
  rt_tick(RT_CLOCK_OUTPUT);
  if (rowCount >= rowCapacity) {
    const double grown = static_cast<double>(rowCapacity) * kGrowthFactor +
                         static_cast<double>(rowCapacity - rowCount) + kGrowthRows;
    // A size that no long holds counts as a failed allocation.
    const long newCapacity =
        grown < static_cast<double>(LONG_MAX) ? static_cast<long>(grown) : LONG_MAX;
    if (!reserveRows(newCapacity)) {
      allocationFailed(columnCount, newCapacity);
      rt_accumulate(RT_CLOCK_OUTPUT);
      throw SimulationResultReallocException();
    }
    rowCapacity = newCapacity;
  }
  add_result();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_plt::add_result() {
  const size_t start = rowBuffer.size();
  rowBuffer.push_back(globalData->timeValue);
  for (const Column& c : columns) {
    double v = 0.0;
    switch (c.kind) {
      case Column::Real:
        v = *static_cast<const double*>(c.value);
        break;
      case Column::Integer:
        v = *static_cast<const modelica_integer*>(c.value);
        break;
      case Column::Boolean:
        v = *static_cast<const modelica_boolean*>(c.value);
        break;
    }
    // Converted first, then the sign flipped: a negated zero is stored as -0.
    rowBuffer.push_back(c.negate ? -v : v);
  }
  if (Static::enabled()) sendRow(rowBuffer.data() + start);
  ++rowCount;
}

void simulation_result_plt::sendRow(const double* row) {
  rowText.str(std::string());
  rowText << "time\n" << row[0] << '\n';
  for (size_t c = 0; c < columns.size(); ++c)
    rowText << columns[c].info->name << '\n' << row[c + 1] << '\n';
  sendPacket(rowText.str().c_str());
}

void simulation_result_plt::printPltLine(FILE* file, double time, double value) {
  std::fprintf(file, "%.16g, %.16g\n", time, value);
}

void simulation_result_plt::deallocResult() {
  rowBuffer.clear();
  rowBuffer.shrink_to_fit();
}

void simulation_result_plt::finish() {
  if (finished) return;
  finished = true;
  if (Static::enabled()) closeSendData();
  rt_tick(RT_CLOCK_OUTPUT);

  FILE* file = std::fopen(filename, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "Error, couldn't create output file: [%s] because of %s", filename,
                 std::strerror(errno));
    deallocResult();
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultFileOpenException();
  }
  std::fprintf(file, "#Ptolemy Plot file, generated by Kestrivaloon\n");
  std::fprintf(file, "#NumberofVariables=%d\n", static_cast<int>(columnCount));
  std::fprintf(file, "#IntervalSize=%ld\n", rowCount);
  std::fprintf(file, "TitleText: Kestrivaloon simulation plot\n");
  std::fprintf(file, "XLabel: t\n\n");
  const auto at = [this](long row, long column) {
    return rowBuffer[static_cast<size_t>(row * columnCount + column)];
  };
  for (long c = 0; c < columnCount; ++c) {
    std::fprintf(file, "DataSet: %s\n", c == 0 ? timeValName.name : columns[c - 1].info->name);
    for (long r = 0; r < rowCount; ++r) printPltLine(file, at(r, 0), at(r, c));
    std::fputc('\n', file);
  }
  // Checked before the close: a write that failed must not pass as a complete file.
  bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  deallocResult();
  failed = std::fclose(file) != 0 || failed;
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (failed) {
    std::fprintf(stderr, "Error, couldn't write to output file %s\n", filename);
    throw SimulationResultFileCloseException();
  }
}
