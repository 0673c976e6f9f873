// Model programs run in a fresh directory on a copy of their shipped start-value file.
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <utility>

namespace ksv_test {

std::vector<double> csvTimes(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  // The header must begin with "\"time\","; the comparison is a prefix test.
  EXPECT_EQ(line.rfind("\"time\",", 0), 0u) << line;
  std::vector<double> times;
  while (std::getline(in, line)) times.push_back(std::stod(line));
  return times;
}

ProgramRun::ProgramRun(std::string program, std::string model)
    : program_(std::move(program)), model_(std::move(model)) {
  // The start-value file lies next to the program: "/build/M" with model "M" gives
  // "/build/M_init.xml".
  const std::filesystem::path shipped =
      std::filesystem::path(program_).parent_path() / initName();
  shipped_ = readFile(shipped.string());
  // A missing file and an empty one both read as empty and fail alike.
  EXPECT_FALSE(shipped_.empty()) << "no start-value file " << shipped;
}

std::string ProgramRun::shippedWith(const std::string& from, const std::string& to) const {
  std::string text = shipped_;
  const size_t at = text.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "\"" << from << "\" is not in " << initName();
  else
    text.replace(at, from.size(), to);
  return text;
}

void ProgramRun::writeInit(const std::string& from, const std::string& to) const {
  // An empty from writes the shipped text unchanged and ignores to.
  writeInitText(from.empty() ? shipped_ : shippedWith(from, to));
}

void ProgramRun::writeInitText(const std::string& text) const {
  writeFile(dir.file(initName()), text);
}

ProcessResult ProgramRun::run(const std::vector<std::string>& args,
                              const std::vector<std::string>& env,
                              unsigned timeoutSeconds) const {
  // Only workDir and env are set here, so standard input stays on /dev/null.
  ProcessOptions options{dir.path(), env};
  options.timeoutSeconds = timeoutSeconds;
  return runProcess(program_, args, options);
}

std::string ProgramRun::read(const std::string& name) const { return readFile(dir.file(name)); }

bool ProgramRun::exists(const std::string& name) const {
  return std::filesystem::exists(dir.file(name));
}

std::string ProgramRun::result() const { return read(model_ + "_res.csv"); }

}  // namespace ksv_test
