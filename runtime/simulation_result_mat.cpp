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
#include <type_traits>

#include "rtclock.h"
#include "simulation_runtime.h"

namespace {

const ksv_varInfo timeValName = {0, "time", "Simulation time [s]", {"", -1, -1, -1, -1, 0}};

/* Element type codes of a little-endian file. */
constexpr int32_t kTypeDouble = 0;
constexpr int32_t kTypeInt32 = 20;
constexpr int32_t kTypeText = 51;

/* Everything is written through a buffer of this size (or of one column, when that is larger):
 * few calls, and little memory to touch for the first time. */
constexpr size_t kStageBytes = 64 * 1024;

/* The rows of "Aclass": trajectory layout, version 1.1, values stored transposed. */
const char* const kAclassRows[] = {"Atrajectory", "1.1", "", "binTrans"};
constexpr size_t kAclassWidth = 11;

// The file holds little-endian numbers whatever the host.
template <class T>
void toFileOrder(T* values, size_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    for (size_t i = 0; i < n; ++i) {
      const auto bits = std::bit_cast<Bits>(values[i]);
      if constexpr (sizeof(T) == 8) {
        values[i] = std::bit_cast<T>(__builtin_bswap64(bits));
      } else {
        values[i] = std::bit_cast<T>(__builtin_bswap32(bits));
      }
    }
  }
}

template <class T>
std::string fileBytes(std::vector<T> values) {
  toFileOrder(values.data(), values.size());
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

/* Header of a matrix: type, rows, columns, no imaginary part, name length; then the name. */
std::string matrixHeader(const char* name, int32_t rows, int32_t cols, unsigned int size) {
  const int32_t nameLength = static_cast<int32_t>(std::strlen(name) + 1);
  std::string out = fileBytes(std::vector<int32_t>{
      size == 1 ? kTypeText : size == 4 ? kTypeInt32 : kTypeDouble, rows, cols, 0, nameLength});
  out.append(name, static_cast<size_t>(nameLength));
  return out;
}

// Returns errno of the failure, 0 when every byte was written.
int writeAllAt(int fd, const std::string& bytes, int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

[[noreturn]] void refuseFile(const char* filename, int error) {
  throw SimulationResultFileOpenException(ksv::formatted(
      "Error, couldn't create output file: [%s] because of %s\n", filename, std::strerror(error)));
}

std::string writeFailure(const char* filename, int error) {
  return ksv::formatted("Error, couldn't write output file: [%s] because of %s\n", filename,
                        std::strerror(error));
}

// Cuts a regular file to size, so that nothing of an earlier file or of a partly written
// column remains; a device such as /dev/null has no size to cut. False when it failed.
bool cutTo(int fd, int64_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// The file for writing only when it can be patched later: a pipe cannot, and opening one must
// not wait for a reader. Raises the refusal otherwise. An existing file is not emptied here but
// overwritten and cut to its new size when it is completed: writing over its blocks costs far
// less than freeing them and taking new ones.
int openSeekable(const char* filename) {
  const int fd = ::open(filename, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    int error = errno;
    // Without a reader a pipe refuses the open; the reason to give is that it is a pipe.
    struct stat st {};
    if (error == ENXIO && ::stat(filename, &st) == 0 && S_ISFIFO(st.st_mode)) error = ESPIPE;
    refuseFile(filename, error);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (::lseek(fd, 0, SEEK_CUR) < 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    refuseFile(filename, error);
  }
  return fd;
}

}  // namespace

void simulation_result_mat::appendValue(std::vector<ValueRun>& runs, ValueRun::Kind kind,
                                        const void* value) {
  static constexpr size_t kSize[] = {sizeof(double), sizeof(modelica_integer),
                                     sizeof(modelica_boolean)};
  if (!runs.empty()) {
    ValueRun& last = runs.back();
    if (last.kind == kind &&
        static_cast<const char*>(last.first) + last.count * kSize[kind] == value) {
      ++last.count;
      return;
    }
  }
  runs.push_back({kind, value, 1});
}

double* simulation_result_mat::copyValues(const std::vector<ValueRun>& runs, double* out) {
  for (const ValueRun& r : runs) {
    switch (r.kind) {
      case ValueRun::Real:
        out = std::copy_n(static_cast<const double*>(r.first), r.count, out);
        break;
      case ValueRun::Integer:
        out = std::copy_n(static_cast<const modelica_integer*>(r.first), r.count, out);
        break;
      case ValueRun::Boolean:
        out = std::copy_n(static_cast<const modelica_boolean*>(r.first), r.count, out);
        break;
    }
  }
  return out;
}

simulation_result_mat::simulation_result_mat(const char* filename, double tstart, double tstop)
    : simulation_result(filename, 0), tstart(tstart), tstop(tstop) {
  rt_tick(RT_CLOCK_OUTPUT);
  try {
    const DATA& d = *globalData;
    const DATA_INT& iv = d.intVariables;
    const DATA_BOOL& bv = d.boolVariables;

    // Entries in file order, with their four "dataInfo" numbers.
    std::vector<const ksv_varInfo*> entries;
    std::vector<int32_t> dataInfo;
    const size_t most = 1 + 2 * static_cast<size_t>(d.nStates) + d.nAlgebraic + iv.nAlgebraic +
                        bv.nAlgebraic + d.nAlias + iv.nAlias + bv.nAlias + d.nParameters +
                        iv.nParameters + bv.nParameters;
    entries.reserve(most);
    dataInfo.reserve(4 * most);
    const auto addInfo = [&](const ksv_varInfo& info, int32_t matrix, int32_t row,
                             int32_t extrapolation) {
      entries.push_back(&info);
      dataInfo.insert(dataInfo.end(), {matrix, row, int32_t(0), extrapolation});
    };
    const auto addRow = [&](const ksv_varInfo& info, ValueRun::Kind kind, const void* value) {
      const int row = static_cast<int>(rowCount++);
      indx_map.emplace(value, row);
      appendValue(rowRuns, kind, value);
      addInfo(info, 2, row + 1, -1);
    };
    addRow(timeValName, ValueRun::Real, &d.timeValue);
    for (int i = 0; i < d.nStates; ++i)
      if (!d.statesFilterOutput[i]) addRow(d.statesNames[i], ValueRun::Real, &d.states[i]);
    for (int i = 0; i < d.nStates; ++i)
      if (!d.statesDerivativesFilterOutput[i])
        addRow(d.stateDerivativesNames[i], ValueRun::Real, &d.statesDerivatives[i]);
    for (int i = 0; i < d.nAlgebraic; ++i)
      if (!d.algebraicsFilterOutput[i])
        addRow(d.algebraicsNames[i], ValueRun::Real, &d.algebraics[i]);
    for (int i = 0; i < iv.nAlgebraic; ++i)
      if (!iv.algebraicsFilterOutput[i])
        addRow(d.int_alg_names[i], ValueRun::Integer, &iv.algebraics[i]);
    for (int i = 0; i < bv.nAlgebraic; ++i)
      if (!bv.algebraicsFilterOutput[i])
        addRow(d.bool_alg_names[i], ValueRun::Boolean, &bv.algebraics[i]);

    // Parameters: row 1 of "data_1" is the time, so parameter j is row j + 2.
    std::vector<const ksv_varInfo*> parameterNames;
    const auto addParameter = [&](const ksv_varInfo& info, ValueRun::Kind kind,
                                  const void* value) {
      indx_parammap.emplace(value, static_cast<int>(parameterNames.size()) + 1);
      parameterNames.push_back(&info);
      appendValue(parameterRuns, kind, value);
    };
    for (int j = 0; j < d.nParameters; ++j)
      addParameter(d.parametersNames[j], ValueRun::Real, &d.parameters[j]);
    for (int j = 0; j < iv.nParameters; ++j)
      addParameter(d.int_param_names[j], ValueRun::Integer, &iv.parameters[j]);
    for (int j = 0; j < bv.nParameters; ++j)
      addParameter(d.bool_param_names[j], ValueRun::Boolean, &bv.parameters[j]);
    parameterCount = parameterNames.size();

    // An alias refers to the row of its target. A target that is neither written nor a
    // parameter gets a row after the written variables, without an entry of its own, so that
    // the alias has its values and the rows of the written variables keep their numbers.
    const auto addAlias = [&](const ksv_varInfo& info, ValueRun::Kind kind, const void* target,
                              int negate) {
      int32_t matrix = 2;
      auto found = indx_map.find(target);
      if (found == indx_map.end()) {
        found = indx_parammap.find(target);
        if (found != indx_parammap.end()) {
          matrix = 1;
        } else {
          found = indx_map.emplace(target, static_cast<int>(rowCount++)).first;
          appendValue(rowRuns, kind, target);
        }
      }
      addInfo(info, matrix, negate ? -(found->second + 1) : found->second + 1, -1);
    };
    for (int i = 0; i < d.nAlias; ++i)
      if (!d.aliasFilterOutput[i])
        addAlias(d.alias_names[i], ValueRun::Real, d.realAlias[i].alias, d.realAlias[i].negate);
    for (int i = 0; i < iv.nAlias; ++i)
      if (!iv.aliasFilterOutput[i])
        addAlias(d.int_alias_names[i], ValueRun::Integer, iv.alias[i].alias, iv.alias[i].negate);
    for (int i = 0; i < bv.nAlias; ++i)
      if (!bv.aliasFilterOutput[i])
        addAlias(d.bool_alias_names[i], ValueRun::Boolean, bv.alias[i].alias, bv.alias[i].negate);
    variableCount = static_cast<int>(entries.size());
    columnBytes = rowCount * sizeof(double);
    stageCapacity = std::max(kStageBytes, columnBytes);
    stage.reset(new double[stageCapacity / sizeof(double)]);
    for (size_t j = 0; j < parameterNames.size(); ++j)
      addInfo(*parameterNames[j], 1, static_cast<int32_t>(j) + 2, 0);

    fd = openSeekable(filename);

    std::string aclass;
    for (size_t c = 0; c < kAclassWidth; ++c)
      for (const char* row : kAclassRows) aclass += c < std::strlen(row) ? row[c] : ' ';
    stageMatrix("Aclass", 4, kAclassWidth, aclass.data(), aclass.size(), 1);
    stageText("name", entries, false);
    stageText("description", entries, true);
    toFileOrder(dataInfo.data(), dataInfo.size());
    stageMatrix("dataInfo", 4, static_cast<int32_t>(entries.size()), dataInfo.data(),
                dataInfo.size() * sizeof(int32_t), 4);
    // Provisional: the parameters are rewritten when the file is completed.
    std::vector<double> data1 = data1Values();
    toFileOrder(data1.data(), data1.size());
    stageMatrix("data_1", static_cast<int32_t>(parameterCount) + 1, 2, data1.data(),
                data1.size() * sizeof(double), 8);
    data1Pos = written - static_cast<int64_t>((parameterCount + 1) * 2 * sizeof(double));
    data2HeaderPos = written;
    const std::string header = data2Header(0);
    stageBytes(header.data(), header.size());
    flushStage();
  } catch (const std::bad_alloc&) {
    closeUnfinished();
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw SimulationResultMallocException(
        ksv::formatted("Error allocating simulation result data for file %s\n", filename));
  } catch (...) {
    closeUnfinished();
    rt_accumulate(RT_CLOCK_OUTPUT);
    throw;
  }
  rt_accumulate(RT_CLOCK_OUTPUT);
}

void simulation_result_mat::closeUnfinished() {
  if (fd < 0) return;
  (void)cutTo(fd, flushed);  // the constructor's failure is what is reported
  ::close(fd);
  fd = -1;
}

simulation_result_mat::~simulation_result_mat() {
  if (fd < 0) return;
  rt_tick(RT_CLOCK_OUTPUT);
  complete();
  rt_accumulate(RT_CLOCK_OUTPUT);
}

int simulation_result_mat::writeStaged(size_t& done) {
  const char* bytes = reinterpret_cast<const char*>(stage.get());
  done = 0;
  int error = 0;
  while (done < staged) {
    const ssize_t n = ::write(fd, bytes + done, staged - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  flushed += static_cast<int64_t>(done);
  staged = 0;
  return error;
}

void simulation_result_mat::flushStage() {
  size_t done = 0;
  if (const int error = writeStaged(done))
    throw SimulationResultFileCloseException(writeFailure(filename, error));
}

void simulation_result_mat::stageBytes(const void* data, size_t size) {
  const char* from = static_cast<const char*>(data);
  char* to = reinterpret_cast<char*>(stage.get());
  written += static_cast<int64_t>(size);
  while (size > 0) {
    if (staged == stageCapacity) flushStage();
    const size_t n = std::min(size, stageCapacity - staged);
    if (from != nullptr) {
      std::memcpy(to + staged, from, n);
      from += n;
    } else {
      std::memset(to + staged, 0, n);
    }
    staged += n;
    size -= n;
  }
}

void simulation_result_mat::stageMatrix(const char* name, int32_t rows, int32_t cols,
                                        const void* data, size_t bytes, unsigned int size) {
  const std::string header = matrixHeader(name, rows, cols, size);
  stageBytes(header.data(), header.size());
  stageBytes(data, bytes);
}

void simulation_result_mat::stageText(const char* name,
                                      const std::vector<const ksv_varInfo*>& entries,
                                      bool descriptions) {
  const auto text = [descriptions](const ksv_varInfo* e) {
    const char* s = descriptions ? e->comment : e->name;
    return s ? s : "";
  };
  size_t longest = 0;
  for (const ksv_varInfo* e : entries) longest = std::max(longest, std::strlen(text(e)));
  const std::string header = matrixHeader(name, static_cast<int32_t>(longest),
                                          static_cast<int32_t>(entries.size()), 1);
  stageBytes(header.data(), header.size());
  for (const ksv_varInfo* e : entries) {
    const size_t length = std::strlen(text(e));
    stageBytes(text(e), length);
    stageBytes(nullptr, longest - length);
  }
}

std::vector<double> simulation_result_mat::data1Values() const {
  std::vector<double> values(2 * (parameterCount + 1));
  values[0] = tstart;
  copyValues(parameterRuns, &values[1]);
  values[parameterCount + 1] = tstop;
  copyValues(parameterRuns, &values[parameterCount + 2]);
  return values;
}

std::string simulation_result_mat::data2Header(int32_t cols) const {
  return matrixHeader("data_2", static_cast<int32_t>(rowCount), cols, 8);
}

void simulation_result_mat::emit() {
  storeExtrapolationData();
  rt_tick(RT_CLOCK_OUTPUT);
  // After a failed write the trajectory has a gap: no later column may count.
  if (writeErrno == 0 && fd < 0) writeErrno = EBADF;
  if (writeErrno == 0 && stageCapacity - staged < columnBytes) writeColumns();
  if (writeErrno == 0) {
    double* column = stage.get() + staged / sizeof(double);
    copyValues(rowRuns, column);
    toFileOrder(column, rowCount);
    staged += columnBytes;
  }
  rt_accumulate(RT_CLOCK_OUTPUT);
  if (writeErrno != 0) throw SimulationResultBaseException(writeFailure(filename, writeErrno));
}

bool simulation_result_mat::writeColumns() {
  size_t done = 0;
  writeErrno = writeStaged(done);
  timePointCount += static_cast<long>(done / columnBytes);
  return writeErrno == 0;
}

bool simulation_result_mat::complete() {
  if (fd < 0) return true;
  bool ok = writeErrno != 0 || writeColumns();
  // The counted columns were written whole; a failed one may have left part of itself after
  // them, which is cut off.
  const int64_t dataPos = data2HeaderPos + static_cast<int64_t>(data2Header(0).size());
  ok = cutTo(fd, dataPos + timePointCount * static_cast<int64_t>(columnBytes)) && ok;
  ok = writeAllAt(fd, fileBytes(data1Values()), data1Pos) == 0 && ok;
  ok = writeAllAt(fd, data2Header(static_cast<int32_t>(timePointCount)), data2HeaderPos) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  fd = -1;
  return ok;
}

void simulation_result_mat::finish() {
  rt_tick(RT_CLOCK_OUTPUT);
  const int earlierError = writeErrno;
  const bool ok = complete();
  rt_accumulate(RT_CLOCK_OUTPUT);
  // Columns that were still to be written are reported with the reason.
  if (writeErrno != earlierError)
    throw SimulationResultFileCloseException(writeFailure(filename, writeErrno));
  if (!ok) {
    throw SimulationResultFileCloseException(
        ksv::formatted("Error, couldn't write to output file %s\n", filename));
  }
}
