// The way an open for writing takes to its file, walked by hand one component at a time as the
// system walks it, so that a link to a file not written yet leads to it, and the probe of a
// file that a writer will only open at the end of the run.
#include "file_paths.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <utility>

#include "ksv_descriptor.h"

namespace {

using ksv::Descriptor;

// A folder to look names up in, and an entry of one as it is, a link not followed.
constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kEntry = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A path cut at its slashes. A trailing slash makes its last component a folder.
struct Parts {
  bool absolute = false;
  bool trailing = false;
  std::deque<std::string> components;
};

Parts partsOf(std::string_view path) {
  Parts p;
  p.absolute = !path.empty() && path.front() == '/';
  p.trailing = !path.empty() && path.back() == '/';
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) p.components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

// Where the walk ends: the folder that holds or would take the file and its name there, with
// the file's status when it exists; error instead where the way fails.
struct Arrival {
  int error = 0;
  Descriptor folder;
  std::string name;
  bool exists = false;
  struct stat st {};
};

Arrival failed(int error) {
  Arrival a;
  a.error = error;
  return a;
}

// The system follows a link of /proc to an open file (a pipe, a deleted file) without reading
// a path from it; so does the walk, one link each.
bool followedBySystem(const Descriptor& link) {
  struct statfs mounted {};
  return ::fstatfs(link.get(), &mounted) == 0 && mounted.f_type == PROC_SUPER_MAGIC;
}

// One walk: the folder reached so far, the components still to pass and the links followed.
class Walk {
 public:
  explicit Walk(Parts parts) : parts_(std::move(parts)) {}

  Arrival toTheEnd() {
    if (const int error = enter(Descriptor(::open(parts_.absolute ? "/" : ".", kFolder))))
      return failed(error);
    for (;;) {
      while (parts_.components.size() > 1) {
        const std::string name = std::move(parts_.components.front());
        parts_.components.pop_front();
        if (const int error = pass(name)) return failed(error);
      }
      // Only the root is left ("/", or a link to it).
      if (parts_.components.empty()) return failed(EISDIR);
      const std::string last = std::move(parts_.components.front());
      parts_.components.clear();
      // Opened for creation, these name a folder, once the system has searched theirs.
      if (parts_.trailing || last == "." || last == "..") {
        const Descriptor searched(::openat(at_.get(), ".", kFolder));
        return failed(searched ? EISDIR : errno);
      }
      const Descriptor entry(::openat(at_.get(), last.c_str(), kEntry));
      // Only a name that is not there is a new file; a name too long, say, is the open's error.
      if (!entry) return errno == ENOENT ? arrived(last, nullptr) : failed(errno);
      struct stat st {};
      if (::fstat(entry.get(), &st) != 0) return failed(errno);
      if (!S_ISLNK(st.st_mode)) return arrived(last, &st);
      if (++links_ > kMaxLinksFollowed) return failed(ELOOP);
      if (followedBySystem(entry)) {
        const Descriptor target(::openat(at_.get(), last.c_str(), O_PATH | O_CLOEXEC));
        if (!target || ::fstat(target.get(), &st) != 0) return failed(errno);
        return arrived(last, &st);
      }
      // The target takes the last name's place.
      if (const int error = readTarget(entry, parts_)) return failed(error);
    }
  }

 private:
  // Passes the folder name (followed when it is a link); 0, or the error of the way.
  int pass(const std::string& name) {
    if (name == "." || name == "..")
      return enter(Descriptor(::openat(at_.get(), name.c_str(), kFolder)));
    Descriptor entry(::openat(at_.get(), name.c_str(), kEntry));
    if (!entry) return errno;
    struct stat st {};
    if (::fstat(entry.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
      at_ = std::move(entry);
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) return ENOTDIR;
    if (++links_ > kMaxLinksFollowed) return ELOOP;
    if (followedBySystem(entry))
      return enter(Descriptor(::openat(at_.get(), name.c_str(), kFolder)));
    Parts target;
    if (const int error = readTarget(entry, target)) return error;
    // The target's components come before the rest; none of them is the last.
    parts_.components.insert(parts_.components.begin(), target.components.begin(),
                             target.components.end());
    return 0;
  }

  // Reads the target of the link entry into target, and goes to the root when it is absolute;
  // a relative one goes on from the link's own folder. 0, or the error.
  int readTarget(const Descriptor& entry, Parts& target) {
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(entry.get(), "", text, sizeof text);
    if (length < 0) return errno;
    target = partsOf(std::string_view(text, static_cast<size_t>(length)));
    return target.absolute ? enter(Descriptor(::open("/", kFolder))) : 0;
  }

  // Makes folder the one the walk stands in; 0, or the error of the open that gave none.
  int enter(Descriptor folder) {
    if (!folder) return errno;
    at_ = std::move(folder);
    return 0;
  }

  Arrival arrived(const std::string& name, const struct stat* st) {
    Arrival a;
    a.folder = std::move(at_);
    a.name = name;
    a.exists = st != nullptr;
    if (st != nullptr) a.st = *st;
    return a;
  }

  Parts parts_;
  Descriptor at_;
  int links_ = 0;
};

Arrival arrive(const std::string& name) {
  if (name.empty()) return failed(ENOENT);
  // The system takes no longer name, however short its parts.
  if (name.size() >= PATH_MAX) return failed(ENAMETOOLONG);
  return Walk(partsOf(name)).toTheEnd();
}

// 0 when the existing file can be written, else the open's error. A FIFO is not opened: that
// would wait for or release a reader.
int existingFileError(const Arrival& a) {
  if (S_ISFIFO(a.st.st_mode)) return 0;
  const Descriptor file(
      ::openat(a.folder.get(), a.name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return file ? 0 : errno;
}

}  // namespace

WrittenFile writtenFile(const std::string& name) {
  const Arrival a = arrive(name);
  if (a.error != 0) return {a.error, {}};
  if (a.exists) return {0, {a.st.st_dev, a.st.st_ino, ""}, a.st.st_mode & S_IFMT};
  struct stat folder {};
  if (::fstat(a.folder.get(), &folder) != 0) return {errno, {}};
  return {0, {folder.st_dev, folder.st_ino, a.name}};
}

int creationError(const std::string& name) {
  const Arrival a = arrive(name);
  if (a.error != 0) return a.error;
  if (a.exists) return existingFileError(a);
  // A new file, which the folder must take from the user the open runs as.
  return ::faccessat(a.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}
