// The read-only folder of one program run, mounted in a forked child that reports the run, or
// why it could not make the mount, through a pipe.
#include "read_only_folder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "child_report.h"

namespace ksv_test {
namespace {

// First character of the child's report.
constexpr char kRan = 'r';
constexpr char kUnavailable = 'u';
constexpr char kFailed = 'f';

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string writeProcFile(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
  const bool written = fd >= 0 && writeAll(fd, text);
  const std::string why = written ? "" : failure(std::string("writing ") + name);
  if (fd >= 0) ::close(fd);
  return why;
}

// Leaves the caller in a mount namespace of its own; the reason when it cannot.
std::string ownMountNamespace() {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) return "";
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failure("unshare");
  // The caller's own ids, so that it owns the files it makes as before.
  const auto onItself = [](unsigned id) {
    return std::to_string(id) + " " + std::to_string(id) + " 1";
  };
  std::string why = writeProcFile("/proc/self/setgroups", "deny");
  if (why.empty()) why = writeProcFile("/proc/self/uid_map", onItself(uid));
  if (why.empty()) why = writeProcFile("/proc/self/gid_map", onItself(gid));
  return why;
}

// The flags a remount must keep, since a namespace of a user may not clear them.
unsigned long keptFlags(const struct statvfs& vfs) {
  const std::pair<unsigned long, unsigned long> flags[] = {
      {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
      {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
  unsigned long kept = 0;
  for (const auto& [mounted, mount] : flags)
    if ((vfs.f_flag & mounted) != 0) kept |= mount;
  return kept;
}

// Binds folder onto itself read-only in a namespace of the caller's own; the reason when it
// cannot.
std::string readOnlyFolder(const std::string& folder) {
  if (std::string why = ownMountNamespace(); !why.empty()) return why;
  // Private first, so that the mount cannot reach the namespace the caller came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return failure("making the mounts private");
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return failure("binding " + folder);
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return failure("statvfs " + folder);
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | keptFlags(vfs),
              nullptr) != 0)
    return failure("remounting " + folder + " read-only");
  return "";
}

// The child's report: a kind, then for a run the status, the signal and the size of the
// standard output, then both outputs; else the reason.
std::string report(const std::string& folder, const std::string& program,
                   const std::vector<std::string>& args, const ProcessOptions& options) {
  if (std::string why = readOnlyFolder(folder); !why.empty()) return kUnavailable + why;
  try {
    const ProcessResult r = runProcess(program, args, options);
    return kRan + std::to_string(r.exitStatus) + " " + std::to_string(r.signal) + " " +
           std::to_string(r.out.size()) + " " + r.out + r.err;
  } catch (const std::exception& e) {
    return kFailed + std::string(e.what());
  }
}

}  // namespace

ConfinedRun runWithReadOnlyFolder(const std::string& folder, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const ProcessOptions& options) {
  const std::string text = reportOfChild([&] { return report(folder, program, args, options); });
  ConfinedRun run;
  const std::string rest = text.substr(1);
  if (text[0] == kUnavailable) {
    run.unavailable = rest;
  } else if (text[0] == kRan) {
    std::istringstream in(rest);
    size_t outSize = 0;
    in >> run.result.exitStatus >> run.result.signal >> outSize;
    in.get();
    const std::string outputs = rest.substr(static_cast<size_t>(in.tellg()));
    run.result.out = outputs.substr(0, outSize);
    run.result.err = outputs.substr(outSize);
  } else {
    throw std::runtime_error(rest);
  }
  return run;
}

}  // namespace ksv_test
