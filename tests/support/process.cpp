// Child processes for end-to-end tests: posix_spawn with pipes for both output streams, read
// with poll so that neither pipe can fill up and stall the child, up to an optional deadline.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ksv_test {
namespace {

// A pipe whose ends close when it goes away.
struct Pipe {
  // fd[0] is the read end and fd[1] the write end; -1 marks an end already closed, so closeEnd may
  // run twice and the destructor closes only what is left.
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

// Destroys the spawn actions on every way out of runProcess, throws included; the same holds for
// SpawnAttributes below.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

using Clock = std::chrono::steady_clock;

// The inherited environment with the given entries added or replaced.
std::vector<std::string> environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // The key keeps its '=': "PATH=/bin" gives "PATH=", so an override "PATH=/x" replaces it while
    // "PATHX=1" does not.
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || o.rfind(key, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  // Overrides come after the inherited entries, in the order given.
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

// The pointers point into texts, which must outlive the result and not change size; the trailing
// null ends the list as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Milliseconds to the deadline for poll: -1 (no end) without one, 0 once it has passed.
int pollWait(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  // Rounds up: 0.4 ms left gives 1, not 0, so poll waits instead of spinning until the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  // A passed deadline gives a negative count, clamped to 0; a very far one is capped at INT_MAX.
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

// Reads both pipes until both are at end of file: true; false when the deadline passed first.
bool drain(int outFd, std::string& out, int errFd, std::string& err,
           const std::optional<Clock::time_point>& deadline) {
  // Both pipes are watched at once, so a child filling standard error while standard output is
  // idle is still read.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    const int ready = poll(fds, 2, pollWait(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    // Returns with the pipes still open; the caller kills the group.
    if (ready == 0 && deadline && Clock::now() >= *deadline) return false;
    for (int i = 0; i < 2; ++i) {
      // A retired pipe has fd -1, which poll skips; a hung-up pipe reports revents and then reads
      // 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  Pipe out, err;
  FileActions fa;
  // With input closed, the child's first open gets descriptor 0.
  if (options.closedInput)
    posix_spawn_file_actions_addclose(&fa.actions, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa.actions, err.fd[1], STDERR_FILENO);
  if (!options.workDir.empty())
    posix_spawn_file_actions_addchdir_np(&fa.actions, options.workDir.c_str());

  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = environment(options.env);
  std::vector<char*> argv = pointers(argvTexts);
  std::vector<char*> envp = pointers(envTexts);

  // With a timeout the child leads a process group of its own, which is killed as a whole.
  SpawnAttributes attributes;
  // Process group 0 makes the child's group id its own pid, so kill(-pid) below reaches it and the
  // children it leaves in the group.
  if (options.timeoutSeconds > 0) {
    posix_spawnattr_setflags(&attributes.attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes.attr, 0);
  }
  std::optional<Clock::time_point> deadline;
  if (options.timeoutSeconds > 0)
    deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &fa.actions, &attributes.attr, argv.data(), envp.data());
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0)
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  // The parent's write ends must close, or drain would never see end of file.
  out.closeEnd(1);
  err.closeEnd(1);

  ProcessResult result;
  if (!drain(out.fd[0], result.out, err.fd[0], result.err, deadline)) {
    kill(-pid, SIGKILL);
    result.timedOut = true;
  }
  int status = 0;
  // Reaps the child in both cases, killed or not, retrying after signals.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // exitStatus stays -1 for a killed child and signal stays 0 for one that exited.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/ksv-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

// previous_ is declared before dir_, so the old directory is saved before the temporary one
// exists, and the destructor body restores it before dir_ removes it.
TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir_.path());
}

TempWorkDir::~TempWorkDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields no characters, so the result is empty.
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  // The temporary stream flushes and closes at the end of the statement; a failure to write goes
  // unreported.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace ksv_test
