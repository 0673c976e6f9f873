// The deep working directory: folders of long names, each entered by its relative name.
#include "deep_work_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ksv_test {
namespace {

// Each folder's name is as long as a name may be, so that few of them pass PATH_MAX.
constexpr size_t kNameLength = NAME_MAX;
constexpr int kLevels = PATH_MAX / (kNameLength + 1) + 1;
constexpr mode_t kFolderMode = 0755;

const std::string& levelName() {
  static const std::string name(kNameLength, 'd');
  return name;
}

}  // namespace

DeepWorkDir::DeepWorkDir() : start_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  if (start_ < 0)
    throw std::runtime_error(std::string("opening the working directory: ") + std::strerror(errno));
  for (; levels_ < kLevels; ++levels_) {
    const bool entered =
        ::mkdir(levelName().c_str(), kFolderMode) == 0 && ::chdir(levelName().c_str()) == 0;
    if (entered) continue;
    const std::string why = std::string("making a deep folder: ") + std::strerror(errno);
    leave();
    throw std::runtime_error(why);
  }
}

DeepWorkDir::~DeepWorkDir() { leave(); }

void DeepWorkDir::leave() {
  // Every removal is by a short relative name: a path from the start would be too long.
  for (; levels_ > 0; --levels_) {
    std::error_code ignored;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
      entries.push_back(entry.path());
    for (const auto& entry : entries) std::filesystem::remove_all(entry, ignored);
    if (::chdir("..") != 0) break;
    ::rmdir(levelName().c_str());
  }
  if (::fchdir(start_) != 0) std::perror("leaving a deep working directory");
  ::close(start_);
}

}  // namespace ksv_test
