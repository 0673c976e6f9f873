/* A file descriptor owned by one scope: closed when the scope ends, -1 for none (a failed
 * open). Header only; shared by the parts that work on the system's descriptors. */
#ifndef KSV_DESCRIPTOR_H
#define KSV_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace ksv {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace ksv

#endif
