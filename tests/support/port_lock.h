// A lock on one fixed port, shared by every test run on this machine: tests of two builds or
// two CI jobs side by side take turns on the port instead of taking it from each other.
#ifndef KSV_TEST_PORT_LOCK_H
#define KSV_TEST_PORT_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace ksv_test {

/* Held while it lives, when held() says so. The lock file lies in /tmp, not in $TMPDIR, which
 * each run may set for itself; it is never written. */
class FixedPortLock {
 public:
  /* Far above the time any test holds a port; past it the holder is taken to be stuck. */
  static constexpr std::chrono::seconds kPatience{600};
  static constexpr std::chrono::milliseconds kRetryPause{20};

  explicit FixedPortLock(int port)
      : path_("/tmp/kestrivaloon-test-port-" + std::to_string(port) + ".lock") {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC;
    fd_ = ::open(path_.c_str(), kFlags | O_CREAT, 0644);
    // A file that another user made may be opened, though not created again.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), kFlags);
    if (fd_ < 0) {
      why_ = "cannot open the lock file " + path_ + ": " + std::strerror(errno);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        why_ = "cannot lock " + path_ + ": " + std::strerror(errno);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        why_ = "another test run has held " + path_ + " for " +
               std::to_string(kPatience.count()) + " s";
        break;
      }
      std::this_thread::sleep_for(kRetryPause);
    }
    if (!why_.empty()) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FixedPortLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FixedPortLock(const FixedPortLock&) = delete;
  FixedPortLock& operator=(const FixedPortLock&) = delete;

  bool held() const { return fd_ >= 0; }
  /* Why the lock is not held; empty when it is. */
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  int fd_ = -1;
};

}  // namespace ksv_test

#endif
