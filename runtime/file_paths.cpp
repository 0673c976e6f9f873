// Symbolic link chains followed by hand, so that a link to a file not written yet leads to it,
// and the probe of a file that a writer will only open at the end of the run.
#include "file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <system_error>

namespace fs = std::filesystem;

std::optional<fs::path> resolvedPath(const std::string& name) {
  std::error_code error;
  const fs::path start = fs::absolute(name, error);
  if (error) return std::nullopt;
  std::deque<fs::path> pending(start.begin(), start.end());
  fs::path reached = "/";
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part == "/") {
      reached = "/";
    } else if (part == "..") {
      reached = reached.parent_path();
    } else if (!part.empty() && part != ".") {
      fs::path next = reached / part;
      if (!fs::is_symlink(fs::symlink_status(next, error))) {
        reached = std::move(next);
        continue;
      }
      if (++links > kMaxLinksFollowed) return std::nullopt;
      const fs::path target = fs::read_symlink(next, error);
      if (error) return std::nullopt;
      // An absolute target begins with "/" and so starts again from the root.
      pending.insert(pending.begin(), target.begin(), target.end());
    }
  }
  return reached;
}

int creationError(const std::string& name) {
  if (name.empty()) return ENOENT;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISFIFO(st.st_mode)) return 0;
    const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  }
  if (errno != ENOENT) return errno;
  // A new file is made where the last link on the way points, in a folder that must take it.
  const std::optional<fs::path> target = resolvedPath(name);
  if (!target) return ELOOP;
  const fs::path folder = target->parent_path();
  struct stat in {};
  if (::stat(folder.c_str(), &in) != 0) return errno;
  if (!S_ISDIR(in.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  // Opened for creation, a name ending in "/" names a folder.
  return name.back() == '/' ? EISDIR : 0;
}
