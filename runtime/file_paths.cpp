// Symbolic link chains followed by hand, so that a link to a file not written yet leads to it,
// and the probe of a file that a writer will only open at the end of the run.
#include "file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>
#include <utility>

#include "ksv_descriptor.h"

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

namespace {

using ksv::Descriptor;

// The folder that names relative to d start from: the working directory for none.
int folderOf(const Descriptor& d) { return d ? d.get() : AT_FDCWD; }

// A name cut before its last component. folder keeps its final "/" ("." when it has none);
// last is empty for a name of slashes only; trailing tells whether the name ends in "/".
struct NameParts {
  std::string folder;
  std::string last;
  bool trailing = false;
};

NameParts split(const std::string& name) {
  const size_t end = name.find_last_not_of('/');
  if (end == std::string::npos) return {"/", "", true};
  const size_t slash = name.rfind('/', end);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return {start == 0 ? "." : name.substr(0, start), name.substr(start, end + 1 - start),
          end + 1 < name.size()};
}

// 0 when the existing file name (relative to folder) can be written, else the open's error.
// A FIFO is not opened: that would wait for or release a reader.
int existingFileError(int folder, const char* name, const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return 0;
  const Descriptor file(::openat(folder, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return file ? 0 : errno;
}

}  // namespace

int creationError(const std::string& name) {
  if (name.empty()) return ENOENT;
  struct stat st {};
  // An existing file as the open reaches it, also through the links of /proc to pipes.
  if (::stat(name.c_str(), &st) == 0) return existingFileError(AT_FDCWD, name.c_str(), st);
  // Otherwise the folders on the way are left to the system, which takes ".." where it
  // stands, and the links at the end are followed by hand to the file they would create.
  std::string path = name;
  Descriptor from;
  for (int links = 0;;) {
    const NameParts parts = split(path);
    Descriptor folder(
        ::openat(folderOf(from), parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return errno;
    // Opened for creation, a name ending in "/", "." or ".." names a folder.
    if (parts.trailing || parts.last == "." || parts.last == "..") return EISDIR;
    const char* last = parts.last.c_str();
    if (::fstatat(folder.get(), last, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      // A new file, which the folder must take.
      return ::faccessat(folder.get(), ".", W_OK | X_OK, 0) == 0 ? 0 : errno;
    }
    if (!S_ISLNK(st.st_mode)) return existingFileError(folder.get(), last, st);
    if (++links > kMaxLinksFollowed) return ELOOP;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(folder.get(), last, target, sizeof target);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
    path.assign(target, static_cast<size_t>(length));
    // A relative target starts from the link's own folder.
    from = std::move(folder);
  }
}
