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

#include "file_paths.h"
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

std::string allocationFailure(long rows, long columns) {
  return "Error allocating simulation result data of size " + countText(rows, columns) + "\n";
}

SimulationResultFileOpenException creationFailure(const char* filename, int error) {
  return SimulationResultFileOpenException(ksv::formatted(
      "Error, couldn't create output file: [%s] because of %s", filename, std::strerror(error)));
}

}  // namespace

simulation_result_plt::simulation_result_plt(const char* filename, long numpoints)
    : simulation_result(filename, numpoints) {
  // The file is written only when the run is completed; one that could not be created then is
  // refused now, before the run, as the other writers refuse theirs.
  if (const int error = creationError(filename)) throw creationFailure(filename, error);
  rt_tick(RT_CLOCK_OUTPUT);
  rowCapacity = numpoints;
  if (numpoints < 0) {
    std::fprintf(stderr, "Warning automatic output steps not supported in Kestrivaloon yet.\n");
    std::fflush(stderr);
    std::fprintf(stderr, "Attempt to solve this by allocating large amount of result data.\n");
    std::fflush(stderr);
    rowCapacity = numpoints == LONG_MIN ? LONG_MAX : -numpoints;
  }

  columns = text_columns(*globalData);
  columnCount = 1 + static_cast<long>(columns.size());

  if (!reserveRows(rowCapacity)) {
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultMallocException(allocationFailure(rowCapacity, columnCount));
  }

  if (const char* enable = std::getenv("enableSendData"))
    Static::enabled_ = std::strcmp(enable, "1") == 0;
  if (Static::enabled()) {
    std::vector<const ksv_varInfo*> names{&timeValName};
    for (const result_column& c : columns) names.push_back(c.info);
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
      rt_accumulate(RT_CLOCK_OUTPUT);
      throw SimulationResultReallocException(allocationFailure(columnCount, newCapacity));
    }
    rowCapacity = newCapacity;
  }
  add_result();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_plt::add_result() {
  const size_t start = rowBuffer.size();
  rowBuffer.push_back(globalData->timeValue);
  for (const result_column& c : columns) rowBuffer.push_back(c.real());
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
    const int error = errno;
    deallocResult();
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw creationFailure(filename, error);
  }
  // The cause of the first failed write is what errno holds once the stream reports it.
  errno = 0;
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
  int error = 0;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) error = errno != 0 ? errno : EIO;
  deallocResult();
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (error != 0) {
    throw SimulationResultFileCloseException(ksv::formatted(
        "Error, couldn't write output file: [%s] because of %s\n", filename, std::strerror(error)));
  }
}
