// The mat result writer: MATLAB level-4 matrices "Aclass", "name", "description", "dataInfo",
// "data_1" and "data_2", every number written as little-endian bytes.
#include "simulation_result_mat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "rtclock.h"
#include "simulation_runtime.h"

namespace {

const ksv_varInfo timeValName = {0, "time", "Simulation time [s]", {"", -1, -1, -1, -1, 0}};

/* Element type codes of a little-endian file. */
constexpr int32_t kTypeDouble = 0;
constexpr int32_t kTypeInt32 = 20;
constexpr int32_t kTypeText = 51;
constexpr int64_t kDoubleBytes = 8;

/* The rows of "Aclass": trajectory layout, version 1.1, values stored transposed. */
const char* const kAclassRows[] = {"Atrajectory", "1.1", "", "binTrans"};
constexpr size_t kAclassWidth = 11;

void putInt32(std::string& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void putDouble(std::string& out, double v) {
  const auto u = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

/* Header of a matrix: type, rows, columns, no imaginary part, name length; then the name. */
std::string matrixHeader(const char* name, int32_t rows, int32_t cols, unsigned int size) {
  std::string out;
  putInt32(out, size == 1 ? kTypeText : size == 4 ? kTypeInt32 : kTypeDouble);
  putInt32(out, rows);
  putInt32(out, cols);
  putInt32(out, 0);
  putInt32(out, static_cast<int32_t>(std::strlen(name) + 1));
  out.append(name, std::strlen(name) + 1);
  return out;
}

/* Text matrix of the entries' names or descriptions: each padded with zero bytes to the
 * longest, one column per entry. Returns the longest length (the row count). */
int32_t flattenStrBuf(const std::vector<const ksv_varInfo*>& entries, bool descriptions,
                      std::string& out) {
  const auto text = [descriptions](const ksv_varInfo* e) {
    const char* s = descriptions ? e->comment : e->name;
    return s ? s : "";
  };
  size_t longest = 0;
  for (const ksv_varInfo* e : entries) longest = std::max(longest, std::strlen(text(e)));
  out.assign(longest * entries.size(), '\0');
  for (size_t j = 0; j < entries.size(); ++j) {
    const char* s = text(entries[j]);
    std::memcpy(&out[j * longest], s, std::strlen(s));
  }
  return static_cast<int32_t>(longest);
}

bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAllAt(int fd, const std::string& bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

simulation_result_mat::simulation_result_mat(const char* filename, double tstart, double tstop)
    : simulation_result(filename, 0) {
  rt_tick(RT_CLOCK_OUTPUT);
  try {
    const DATA& d = *globalData;
    const DATA_INT& iv = d.intVariables;
    const DATA_BOOL& bv = d.boolVariables;

    // Entries in file order, with their four "dataInfo" numbers.
    std::vector<const ksv_varInfo*> entries;
    std::string dataInfo;
    const auto addInfo = [&](const ksv_varInfo& info, int32_t matrix, int32_t row,
                             int32_t extrapolation) {
      entries.push_back(&info);
      for (int32_t v : {matrix, row, int32_t(0), extrapolation}) putInt32(dataInfo, v);
    };
    const auto addRow = [&](const ksv_varInfo& info, RowValue::Kind kind, const void* value) {
      const int row = static_cast<int>(rowValues.size());
      indx_map.emplace(value, row);
      rowValues.push_back({kind, value});
      addInfo(info, 2, row + 1, -1);
    };
    addRow(timeValName, RowValue::Real, &d.timeValue);
    for (int i = 0; i < d.nStates; ++i)
      if (!d.statesFilterOutput[i]) addRow(d.statesNames[i], RowValue::Real, &d.states[i]);
    for (int i = 0; i < d.nStates; ++i)
      if (!d.statesDerivativesFilterOutput[i])
        addRow(d.stateDerivativesNames[i], RowValue::Real, &d.statesDerivatives[i]);
    for (int i = 0; i < d.nAlgebraic; ++i)
      if (!d.algebraicsFilterOutput[i])
        addRow(d.algebraicsNames[i], RowValue::Real, &d.algebraics[i]);
    for (int i = 0; i < iv.nAlgebraic; ++i)
      if (!iv.algebraicsFilterOutput[i])
        addRow(d.int_alg_names[i], RowValue::Integer, &iv.algebraics[i]);
    for (int i = 0; i < bv.nAlgebraic; ++i)
      if (!bv.algebraicsFilterOutput[i])
        addRow(d.bool_alg_names[i], RowValue::Boolean, &bv.algebraics[i]);

    // Parameters: row 1 of "data_1" is the time, so parameter j is row j + 2.
    std::vector<const ksv_varInfo*> parameterNames;
    std::string parameterValues;
    const auto addParameter = [&](const ksv_varInfo& info, const void* value, double v) {
      indx_parammap.emplace(value, static_cast<int>(parameterNames.size()) + 1);
      parameterNames.push_back(&info);
      putDouble(parameterValues, v);
    };
    for (int j = 0; j < d.nParameters; ++j)
      addParameter(d.parametersNames[j], &d.parameters[j], d.parameters[j]);
    for (int j = 0; j < iv.nParameters; ++j)
      addParameter(d.int_param_names[j], &iv.parameters[j], iv.parameters[j]);
    for (int j = 0; j < bv.nParameters; ++j)
      addParameter(d.bool_param_names[j], &bv.parameters[j], bv.parameters[j]);

    // An alias refers to the row of its target. One whose target is neither written nor a
    // parameter has no row to refer to and is left out like a filtered variable.
    const auto addAlias = [&](const ksv_varInfo& info, const void* target, int negate) {
      int32_t matrix = 2;
      auto found = indx_map.find(target);
      if (found == indx_map.end()) {
        matrix = 1;
        found = indx_parammap.find(target);
        if (found == indx_parammap.end()) return;
      }
      addInfo(info, matrix, negate ? -(found->second + 1) : found->second + 1, -1);
    };
    for (int i = 0; i < d.nAlias; ++i)
      if (!d.aliasFilterOutput[i])
        addAlias(d.alias_names[i], d.realAlias[i].alias, d.realAlias[i].negate);
    for (int i = 0; i < iv.nAlias; ++i)
      if (!iv.aliasFilterOutput[i])
        addAlias(d.int_alias_names[i], iv.alias[i].alias, iv.alias[i].negate);
    for (int i = 0; i < bv.nAlias; ++i)
      if (!bv.aliasFilterOutput[i])
        addAlias(d.bool_alias_names[i], bv.alias[i].alias, bv.alias[i].negate);
    variableCount = static_cast<int>(entries.size());
    for (size_t j = 0; j < parameterNames.size(); ++j)
      addInfo(*parameterNames[j], 1, static_cast<int32_t>(j) + 2, 0);

    fd = ::open(filename, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw SimulationResultFileOpenException();

    std::string aclass;
    for (size_t c = 0; c < kAclassWidth; ++c)
      for (const char* row : kAclassRows) aclass += c < std::strlen(row) ? row[c] : ' ';
    writeMatVer4Matrix("Aclass", 4, kAclassWidth, aclass, 1);

    const int32_t n = static_cast<int32_t>(entries.size());
    std::string text;
    writeMatVer4Matrix("name", flattenStrBuf(entries, false, text), n, text, 1);
    writeMatVer4Matrix("description", flattenStrBuf(entries, true, text), n, text, 1);
    writeMatVer4Matrix("dataInfo", 4, n, dataInfo, 4);

    std::string data1;
    for (double bound : {tstart, tstop}) {
      putDouble(data1, bound);
      data1 += parameterValues;
    }
    writeMatVer4Matrix("data_1", static_cast<int32_t>(parameterNames.size()) + 1, 2, data1, 8);

    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) throw SimulationResultFileCloseException();
    data2HeaderPos = end;
    writeBytes(data2Header(0));
  } catch (const std::bad_alloc&) {
    if (fd >= 0) ::close(fd);
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultMallocException();
  } catch (...) {
    if (fd >= 0) ::close(fd);
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw;
  }
  rt_accumulate(RT_CLOCK_OUTPUT);
}

simulation_result_mat::~simulation_result_mat() {
  if (fd < 0) return;
  rt_tick(RT_CLOCK_OUTPUT);
  complete();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_mat::writeBytes(const std::string& bytes) {
  if (!writeAll(fd, bytes)) throw SimulationResultFileCloseException();
}

void simulation_result_mat::writeMatVer4Matrix(const char* name, int32_t rows, int32_t cols,
                                               const std::string& data, unsigned int size) {
  writeBytes(matrixHeader(name, rows, cols, size));
  writeBytes(data);
}

std::string simulation_result_mat::data2Header(int32_t cols) const {
  return matrixHeader("data_2", static_cast<int32_t>(rowValues.size()), cols, 8);
}

void simulation_result_mat::emit() {
  storeExtrapolationData();
  rt_tick(RT_CLOCK_OUTPUT);
  column.clear();
  for (const RowValue& v : rowValues) {
    switch (v.kind) {
      case RowValue::Real:
        putDouble(column, *static_cast<const double*>(v.value));
        break;
      case RowValue::Integer:
        putDouble(column, *static_cast<const modelica_integer*>(v.value));
        break;
      case RowValue::Boolean:
        putDouble(column, *static_cast<const modelica_boolean*>(v.value));
        break;
    }
  }
  // After a failed write the trajectory has a gap: no later column may count.
  if (writeFailed || fd < 0 || !writeAll(fd, column)) {
    writeFailed = true;
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultBaseException();
  }
  ++timePointCount;
  rt_accumulate(RT_CLOCK_OUTPUT);
}

bool simulation_result_mat::complete() {
  if (fd < 0) return true;
  // The counted columns were written whole; a failed one may have left part of itself after
  // them, which is cut off. Only a regular file has a size to cut (a device such as /dev/null
  // takes the header patch as it took everything else).
  const int64_t columnBytes = static_cast<int64_t>(rowValues.size()) * kDoubleBytes;
  const int64_t dataPos = data2HeaderPos + static_cast<int64_t>(data2Header(0).size());
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && S_ISREG(st.st_mode)) ok = ::ftruncate(fd, dataPos + timePointCount * columnBytes) == 0;
  ok = ok && writeAllAt(fd, data2Header(static_cast<int32_t>(timePointCount)), data2HeaderPos);
  ok = ::close(fd) == 0 && ok;
  fd = -1;
  return ok;
}

void simulation_result_mat::finish() {
  rt_tick(RT_CLOCK_OUTPUT);
  const bool ok = complete();
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (!ok) {
    throw SimulationResultFileCloseException(
        ksv::formatted("Error, couldn't write to output file %s\n", filename));
  }
}
