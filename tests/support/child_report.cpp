// The forked child's report, passed back through a pipe.
#include "child_report.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ksv_test {
namespace {

// Appends the message for the current errno, so it must run before any other call can change
// errno.
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// Keeps writing until every byte is out, retrying calls interrupted by signals; any other error or
// a zero-byte write gives false, and an empty text gives true at once.
bool writeAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string reportOfChild(const std::function<std::string()>& work) {
  int ends[2];
  // O_CLOEXEC keeps both pipe ends from passing into any program that work may exec.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(failure("pipe"));
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error(failure("fork"));
  if (child == 0) {
    ::close(ends[0]);
    // The child never returns into the test, whose state it shares.
    ::_exit(writeAll(ends[1], work()) ? 0 : 1);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  // End-of-file arrives only once every write end is closed, which is why the parent closes its
  // own write end first.
  for (;;) {
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  // Reaps the child so no zombie stays, retrying on EINTR.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that wrote nothing counts as failed, whatever its exit status.
  if (text.empty()) throw std::runtime_error("the child ended without a report");
  return text;
}

}  // namespace ksv_test
