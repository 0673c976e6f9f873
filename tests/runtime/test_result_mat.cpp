// The mat result writer, read back by a small level-4 reader of this test: the six matrices,
// the entries and their dataInfo, the values, and a file that loads after failed writes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "../plotlink/test_viewer.h"
#include "failure_match.h"
#include "fake_fixture.h"
#include "mat_reader.h"
#include "simulation_result_mat.h"
#include "watchdog.h"

namespace {

class MatWriter : public fake::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    file = dir.file("result_res.mat");
  }
  /* Writes one row of the model data at time into file, finishes it and reads it back. */
  std::vector<Matrix> oneRowAt(DATA* d, double time) {
    {
      simulation_result_mat w(file.c_str(), 0, 1);
      d->timeValue = time;
      w.emit();
      w.finish();
    }
    return readMat(file);
  }
  ksv_test::TempDir dir;
  std::string file;
};

TEST_F(MatWriter, MatricesEntriesAndValues) {
  fake::ModelShape& s = fake::shape();
  s.states = {"x", "y"};
  s.algebraics = {"a"};
  s.intAlgebraics = {"i"};
  s.boolAlgebraics = {"b"};
  s.parameters = {"p"};
  s.intParameters = {"k"};
  s.boolParameters = {"flag"};
  s.aliases = {{"negX", fake::Target::State, 0, true},
               {"aliasP", fake::Target::Parameter, 0, false},
               {"aliasTime", fake::Target::Algebraic, 0, false},
               {"aliasY", fake::Target::State, 1, false}};
  s.intAliases = {{"minusI", false, 0, true}, {"minusK", true, 0, true}};
  s.boolAliases = {{"sameB", false, 0, false}};
  DATA* d = fake::create();
  d->realAlias[2].alias = &d->timeValue;
  d->statesFilterOutput[1] = 1;
  d->statesDerivativesFilterOutput[1] = 1;
  const ksv_varInfo described[] = {{1, "x", "position [m]", {"", -1, -1, -1, -1, 0}},
                                   {2, "y", "", {"", -1, -1, -1, -1, 0}}};
  d->statesNames = described;
  // the alias name tables of this test's own
  const ksv_varInfo realAliases[] = {{5000, "negX", "", {}},
                                     {5001, "aliasP", "", {}},
                                     {5002, "aliasTime", "", {}},
                                     {5003, "aliasY", "", {}}};
  const ksv_varInfo intAliases[] = {{8000, "minusI", "", {}}, {8001, "minusK", "", {}}};
  const ksv_varInfo boolAliases[] = {{11000, "sameB", "", {}}};
  d->alias_names = realAliases;
  d->int_alias_names = intAliases;
  d->bool_alias_names = boolAliases;
  d->parameters[0] = 2.5;
  d->intVariables.parameters[0] = -4;
  d->boolVariables.parameters[0] = 1;
  {
    simulation_result_mat w(file.c_str(), 0.5, 1.5);
    EXPECT_STREQ(w.result_type(), "mat");
    for (int r = 0; r < 2; ++r) {
      d->timeValue = 0.5 + r;
      d->states[0] = 1.0 / 3.0 + r;
      d->states[1] = 10 + r;
      d->statesDerivatives[0] = -r;
      d->algebraics[0] = 1e300;
      d->intVariables.algebraics[0] = 7 - r;
      d->boolVariables.algebraics[0] = static_cast<modelica_boolean>(r);
      w.emit();
    }
    EXPECT_EQ(d->oldTime, 1.5) << "every column moves the value history";
    w.finish();
  }
  const std::vector<Matrix> m = readMat(file);
  ASSERT_EQ(names(m), kMatrixNames);

  const std::vector<std::string> entries = {
      "time",      "x",      "der(x)", "a",      "i",     "b", "negX", "aliasP",
      "aliasTime", "aliasY", "minusI", "minusK", "sameB", "p", "k",    "flag"};
  const size_t n = entries.size();
  EXPECT_EQ(std::make_tuple(m[0].type, m[0].rows, m[0].cols), std::make_tuple(51, 4, 11));
  EXPECT_EQ(m[0].data, "A1 bt. ir1 na  Tj  re  ac  nt  so   r   y   ");
  EXPECT_EQ(std::make_tuple(m[1].type, m[1].rows, m[1].cols), std::make_tuple(51, 9, int(n)));
  for (size_t j = 0; j < n; ++j) EXPECT_EQ(m[1].text(j), entries[j]) << j;
  EXPECT_EQ(m[2].rows, int(std::strlen("Simulation time [s]")));
  EXPECT_EQ(m[2].text(0), "Simulation time [s]");
  EXPECT_EQ(m[2].text(1), "position [m]");
  EXPECT_EQ(m[2].text(2), "");

  EXPECT_EQ(std::make_tuple(m[3].type, m[3].rows, m[3].cols), std::make_tuple(20, 4, int(n)));
  const std::vector<std::array<int32_t, 4>> info = {
      {2, 1, 0, -1},  {2, 2, 0, -1},  {2, 3, 0, -1}, {2, 4, 0, -1}, {2, 5, 0, -1},
      {2, 6, 0, -1},  {2, -2, 0, -1}, {1, 2, 0, -1}, {2, 1, 0, -1}, {2, 7, 0, -1},
      {2, -5, 0, -1}, {1, -3, 0, -1}, {2, 6, 0, -1}, {1, 2, 0, 0},  {1, 3, 0, 0},
      {1, 4, 0, 0}};
  for (size_t j = 0; j < n; ++j)
    EXPECT_EQ((std::array<int32_t, 4>{m[3].int32(4 * j), m[3].int32(4 * j + 1),
                                      m[3].int32(4 * j + 2), m[3].int32(4 * j + 3)}),
              info[j])
        << entries[j];

  EXPECT_EQ(std::make_tuple(m[4].type, m[4].rows, m[4].cols), std::make_tuple(0, 4, 2));
  const std::vector<double> data1 = {0.5, 2.5, -4, 1, 1.5, 2.5, -4, 1};
  for (size_t i = 0; i < data1.size(); ++i) EXPECT_EQ(m[4].real(i % 4, i / 4), data1[i]);

  // the last row: y, which is not written itself, for its alias
  EXPECT_EQ(std::make_tuple(m[5].type, m[5].rows, m[5].cols), std::make_tuple(0, 7, 2));
  const std::vector<std::vector<double>> data2 = {{0.5, 1.0 / 3.0, 0, 1e300, 7, 0, 10},
                                                  {1.5, 1.0 / 3.0 + 1, -1, 1e300, 6, 1, 11}};
  for (size_t c = 0; c < 2; ++c)
    for (size_t r = 0; r < 7; ++r) EXPECT_EQ(m[5].real(r, c), data2[c][r]) << r << "," << c;
}

// An alias of a variable that is not written still has its values: the variable's values take
// a row after those of the written variables, without an entry of their own, and every alias
// of it refers to that row with its sign. The written variables keep their rows.
TEST_F(MatWriter, AliasOfAVariableThatIsNotWrittenRefersToARowOfItsValues) {
  fake::ModelShape& s = fake::shape();
  s.states = {"x", "y"};
  s.algebraics = {"a"};
  s.intAlgebraics = {"i", "j"};
  s.boolAlgebraics = {"b", "c"};
  s.aliases = {{"angle", fake::Target::State, 0, false},
               {"minusA", fake::Target::Algebraic, 0, true},
               {"alsoX", fake::Target::State, 0, false},
               {"aliasY", fake::Target::State, 1, false}};
  s.intAliases = {{"minusI", false, 0, true}};
  s.boolAliases = {{"sameB", false, 0, false}, {"notB", false, 0, true}};
  DATA* d = fake::create();
  d->statesFilterOutput[0] = d->statesDerivativesFilterOutput[0] = 1;
  d->statesDerivativesFilterOutput[1] = 1;
  d->algebraicsFilterOutput[0] = 1;
  d->intVariables.algebraicsFilterOutput[0] = 1;
  d->boolVariables.algebraicsFilterOutput[0] = 1;
  d->states[0] = 0.25;
  d->states[1] = 2;
  d->algebraics[0] = -3;
  d->intVariables.algebraics[0] = 4;
  d->intVariables.algebraics[1] = 5;
  d->boolVariables.algebraics[0] = 1;
  const std::vector<Matrix> m = oneRowAt(d, 0.5);
  ASSERT_EQ(names(m), kMatrixNames);
  struct Entry {
    std::string name;
    int32_t row;
  };
  // time, y, j and c are written; x, a, i and b follow in the order their aliases come.
  const std::vector<Entry> entries = {{"time", 1},   {"y", 2},      {"j", 3},     {"c", 4},
                                      {"angle", 5},  {"minusA", -6}, {"alsoX", 5}, {"aliasY", 2},
                                      {"minusI", -7}, {"sameB", 8},   {"notB", -8}};
  ASSERT_EQ(m[1].cols, static_cast<int>(entries.size()));
  for (size_t j = 0; j < entries.size(); ++j) {
    EXPECT_EQ(m[1].text(j), entries[j].name) << j;
    EXPECT_EQ((std::array<int32_t, 4>{m[3].int32(4 * j), m[3].int32(4 * j + 1),
                                      m[3].int32(4 * j + 2), m[3].int32(4 * j + 3)}),
              (std::array<int32_t, 4>{2, entries[j].row, 0, -1}))
        << entries[j].name;
  }
  const std::vector<double> column = {0.5, 2, 5, 0, 0.25, -3, 4, 1};
  ASSERT_EQ(std::make_tuple(m[5].rows, m[5].cols), std::make_tuple(int(column.size()), 1));
  for (size_t r = 0; r < column.size(); ++r) EXPECT_EQ(m[5].real(r, 0), column[r]) << r;
}

// Values that lie one after the other in the record are read as one run; filtered variables
// between two kept ones of the same kind split it, whatever their number and the size of the
// kind: a wrong element size would join the two kept ones over one of the gaps.
TEST_F(MatWriter, FilteredVariablesBetweenTwoKeptOnesAreNotWritten) {
  constexpr int kMostBetween = 8;
  for (bool integers : {true, false}) {
    for (int between = 1; between <= kMostBetween; ++between) {
      SCOPED_TRACE(std::string(integers ? "Integer" : "Boolean") + ", filtered between: " +
                   std::to_string(between));
      fake::reset();
      fake::ModelShape& s = fake::shape();
      s.states = {"x"};
      std::vector<std::string>& kind = integers ? s.intAlgebraics : s.boolAlgebraics;
      for (int k = 0; k < between + 2; ++k) kind.push_back("v" + std::to_string(k));
      DATA* d = fake::create();
      d->statesFilterOutput[0] = d->statesDerivativesFilterOutput[0] = 1;
      // The kept ones hold 0, those between them 1.
      for (int k = 1; k <= between; ++k) {
        if (integers) {
          d->intVariables.algebraicsFilterOutput[k] = 1;
          d->intVariables.algebraics[k] = 1;
        } else {
          d->boolVariables.algebraicsFilterOutput[k] = 1;
          d->boolVariables.algebraics[k] = 1;
        }
      }
      const std::vector<Matrix> m = oneRowAt(d, 2);
      ASSERT_EQ(names(m), kMatrixNames);
      ASSERT_EQ(std::make_tuple(m[5].rows, m[5].cols), std::make_tuple(3, 1));
      EXPECT_EQ(m[1].text(2), "v" + std::to_string(between + 1));
      // time, the first and the last variable
      EXPECT_EQ((std::array<double, 3>{m[5].real(0, 0), m[5].real(1, 0), m[5].real(2, 0)}),
                (std::array<double, 3>{2, 0, 0}));
    }
  }
}

// The staging buffer holds 64 KiB, 8,192 values: a longer column is staged whole in a buffer
// widened to it.
TEST_F(MatWriter, ColumnsOfAnySizeAreWrittenWhole) {
  constexpr int kStageValues = 64 * 1024 / 8;
  constexpr int kColumns = 3;
  for (int rows : {kStageValues, kStageValues + 1}) {
    SCOPED_TRACE(rows);
    fake::reset();
    fake::ModelShape& s = fake::shape();
    s.states = {"x"};
    // time, x and der(x) filtered out, the algebraic variables
    for (int k = 0; k < rows - 1; ++k) s.algebraics.push_back("a" + std::to_string(k));
    DATA* d = fake::create();
    d->statesFilterOutput[0] = d->statesDerivativesFilterOutput[0] = 1;
    {
      simulation_result_mat w(file.c_str(), 0, 1);
      for (int c = 0; c < kColumns; ++c) {
        d->timeValue = c;
        for (int k = 0; k < rows - 1; ++k) d->algebraics[k] = c * 1e5 + k;
        w.emit();
      }
      w.finish();
    }
    const std::vector<Matrix> m = readMat(file);
    ASSERT_EQ(names(m), kMatrixNames);
    ASSERT_EQ(std::make_tuple(m[5].rows, m[5].cols), std::make_tuple(rows, kColumns));
    int wrong = 0;
    for (int c = 0; c < kColumns; ++c) {
      wrong += m[5].real(0, static_cast<size_t>(c)) != c;
      for (int k = 0; k < rows - 1; ++k)
        wrong += m[5].real(static_cast<size_t>(k) + 1, static_cast<size_t>(c)) != c * 1e5 + k;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MatWriter, AclassHeaderBytes) {
  fake::shape().states = {"x"};
  fake::create();
  simulation_result_mat(file.c_str(), 0, 1).finish();
  std::ifstream in(file, std::ios::binary);
  std::string head(27, '\0');
  in.read(head.data(), 27);
  EXPECT_EQ(head, testviewer::hexBytes("33000000 04000000 0B000000 00000000 07000000") +
                      std::string("Aclass", 7));
}

TEST_F(MatWriter, WithoutRowsOrParameters) {
  fake::shape().states = {"x"};
  fake::create();
  simulation_result_mat(file.c_str(), -1, 4).finish();
  const std::vector<Matrix> m = readMat(file);
  ASSERT_EQ(names(m), kMatrixNames);
  EXPECT_EQ(std::make_tuple(m[4].rows, m[4].cols), std::make_tuple(1, 2));
  EXPECT_EQ(m[4].real(0, 0), -1);
  EXPECT_EQ(m[4].real(0, 1), 4);
  EXPECT_EQ(std::make_tuple(m[5].rows, m[5].cols), std::make_tuple(3, 0));
}

// The run computes its bound parameters after the writer is created: "data_1" holds the
// values the run used, however the file is completed.
TEST_F(MatWriter, ParametersAreTheValuesTheRunUsed) {
  fake::ModelShape& s = fake::shape();
  s.states = {"x"};
  s.parameters = {"p", "q"};
  s.intParameters = {"k"};
  s.boolParameters = {"flag"};
  DATA* d = fake::create();
  for (bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "completed by finish()" : "completed when deleted");
    d->parameters[0] = d->parameters[1] = 1;
    d->intVariables.parameters[0] = 1;
    d->boolVariables.parameters[0] = 0;
    {
      auto w = std::make_unique<simulation_result_mat>(file.c_str(), 0, 1);
      d->parameters[0] = 2.5;
      d->parameters[1] = -0.0;
      d->intVariables.parameters[0] = -7;
      d->boolVariables.parameters[0] = 1;
      w->emit();
      if (finished) w->finish();
    }
    const std::vector<Matrix> m = readMat(file);
    ASSERT_EQ(names(m), kMatrixNames);
    ASSERT_EQ(std::make_tuple(m[4].rows, m[4].cols), std::make_tuple(5, 2));
    for (size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(m[4].real(0, c), c == 0 ? 0.0 : 1.0);
      EXPECT_EQ(m[4].real(1, c), 2.5);
      EXPECT_TRUE(std::signbit(m[4].real(2, c)));
      EXPECT_EQ(m[4].real(3, c), -7);
      EXPECT_EQ(m[4].real(4, c), 1);
    }
    EXPECT_EQ(m[5].cols, 1);
  }
}

// A file that cannot be created or written is refused with its name and the reason; a pipe,
// which could not be patched at the end, is refused without waiting for a reader.
TEST_F(MatWriter, FileThatCannotBeWrittenIsRefusedWithTheReason) {
  fake::shape().states = {"x"};
  fake::create();
  const ksv_test::Watchdog watchdog;
  const std::string fifo = dir.file("fifo"), dangling = dir.file("dangling");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.file("no/target").c_str(), dangling.c_str()), 0);
  const auto created = [](const std::string& name, int error) {
    return "Error, couldn't create output file: [" + name + "] because of " +
           std::strerror(error) + "\n";
  };
  struct Case {
    std::string name, message;
  };
  for (const Case& c : {Case{dir.path(), created(dir.path(), EISDIR)},
                        Case{dir.file("no/r.mat"), created(dir.file("no/r.mat"), ENOENT)},
                        Case{dangling, created(dangling, ENOENT)},
                        Case{fifo, created(fifo, ESPIPE)}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileOpenException>(
                  [&] { simulation_result_mat(c.name.c_str(), 0, 1); }),
              c.message);
  }
  // With a reader the pipe opens, and is refused before anything reaches the reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileOpenException>(
                [&] { simulation_result_mat(fifo.c_str(), 0, 1); }),
            created(fifo, ESPIPE));
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "the reader got data";
  close(reader);
  EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileCloseException>(
                [&] { simulation_result_mat("/dev/full", 0, 1); }),
            std::string("Error, couldn't write output file: [/dev/full] because of ") +
                std::strerror(ENOSPC) + "\n");
}

/* Writes beyond a size limit fail part-way (the signal of such a write is ignored). */
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// Columns are written in blocks: a block that cannot be written whole is reported by the emit
// that writes it, or by finish() for the last one, and the file keeps the whole columns.
TEST_F(MatWriter, AfterAFailedWriteTheFileHoldsTheWholeColumnsAndLoads) {
  fake::shape().states = {"x"};
  DATA* d = fake::create();
  simulation_result_mat(file.c_str(), 0, 1).finish();
  const auto start = std::filesystem::file_size(file);
  const std::string message = "Error, couldn't write output file: [" + file + "] because of " +
                              std::strerror(EFBIG) + "\n";
  // Far more columns than a block holds.
  constexpr int kMaxColumns = 1000000;
  for (bool raisedByEmit : {true, false}) {
    for (bool finished : {true, false}) {
      SCOPED_TRACE(std::string(raisedByEmit ? "raised by emit, " : "raised at the end, ") +
                   (finished ? "completed by finish()" : "completed when deleted"));
      {
        // room for two columns of three doubles and half of a third
        FileSizeLimit limit(static_cast<rlim_t>(start) + 2 * 24 + 12);
        auto w = std::make_unique<simulation_result_mat>(file.c_str(), 0, 1);
        if (raisedByEmit) {
          bool raised = false;
          for (int r = 0; r < kMaxColumns && !raised; ++r) {
            d->timeValue = r;
            try {
              w->emit();
            } catch (const SimulationResultBaseException& e) {
              EXPECT_EQ(e.message(), message);
              raised = true;
            }
          }
          ASSERT_TRUE(raised);
          EXPECT_EQ(ksv_test::failureMessage<SimulationResultBaseException>([&] { w->emit(); }),
                    message)
              << "no later column counts";
          if (finished) w->finish();
        } else {
          for (int r = 0; r < 3; ++r) {
            d->timeValue = r;
            w->emit();
          }
          if (finished) {
            EXPECT_EQ(ksv_test::failureMessage<SimulationResultFileCloseException>(
                          [&] { w->finish(); }),
                      message);
          }
        }
      }
      const std::vector<Matrix> m = readMat(file);
      ASSERT_EQ(names(m), kMatrixNames);
      EXPECT_EQ(std::make_tuple(m[5].rows, m[5].cols), std::make_tuple(3, 2));
      EXPECT_EQ(m[5].real(0, 1), 1.0);
    }
  }
}

// A file that was there before is written over and cut to the new content: nothing of it
// remains after a completed file, nor after a constructor that failed part-way.
TEST_F(MatWriter, NothingOfAnEarlierFileRemains) {
  fake::shape().states = {"x"};
  fake::create();
  const auto write = [](const std::string& name) {
    simulation_result_mat w(name.c_str(), 0, 1);
    w.emit();
    w.finish();
  };
  const std::string fresh = dir.file("fresh.mat");
  write(fresh);
  const std::string earlier(100000, 'E');
  ksv_test::writeFile(file, earlier);
  write(file);
  EXPECT_EQ(ksv_test::readFile(file), ksv_test::readFile(fresh));

  ksv_test::writeFile(file, earlier);
  {
    // Room for the first header only.
    FileSizeLimit limit(30);
    EXPECT_THROW(simulation_result_mat(file.c_str(), 0, 1), SimulationResultFileCloseException);
  }
  const std::string left = ksv_test::readFile(file);
  EXPECT_LE(left.size(), 30u);
  EXPECT_EQ(left, ksv_test::readFile(fresh).substr(0, left.size()));
}

/* The descriptor number under which this process holds path open, or -1. */
int openDescriptorOf(const std::string& path) {
  DIR* fds = opendir("/proc/self/fd");
  int found = -1;
  while (dirent* e = readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = std::atoi(e->d_name);
  }
  closedir(fds);
  return found;
}

// The writer's descriptor is replaced by a read-only one: the last columns, or with none the
// patches, cannot be written.
TEST_F(MatWriter, FailedCompletionIsReported) {
  fake::shape().states = {"x"};
  fake::create();
  for (int columns : {0, 1}) {
    SCOPED_TRACE(columns);
    simulation_result_mat w(file.c_str(), 0, 1);
    for (int r = 0; r < columns; ++r) w.emit();
    const int fd = openDescriptorOf(std::filesystem::canonical(file).string());
    ASSERT_GE(fd, 0);
    const int readOnly = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(dup2(readOnly, fd), fd);
    close(readOnly);
    EXPECT_EQ(
        ksv_test::failureMessage<SimulationResultFileCloseException>([&] { w.finish(); }),
        columns == 0 ? "Error, couldn't write to output file " + file + "\n"
                     : "Error, couldn't write output file: [" + file + "] because of " +
                           std::strerror(EBADF) + "\n");
  }
}

}  // namespace
