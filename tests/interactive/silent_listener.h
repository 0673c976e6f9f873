/* A loopback address that never answers a connect, for the bounds on a connect that is not
 * answered. */
#ifndef INTERACTIVE_SILENT_LISTENER_H
#define INTERACTIVE_SILENT_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// A loopback address that never answers a connect: a listener with a backlog of 0 whose queue
// holds connections it never accepts (the system takes one more than the backlog says), so
// that the system drops each further connect unanswered until its own limit, minutes later.
class SilentListener {
 public:
  SilentListener() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    held_.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    if (::bind(held_[0], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(held_[0], 0) != 0 ||
        ::getsockname(held_[0], reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    // A connect to a free slot completes within the call; one that waits found the queue full.
    constexpr timeval kTry{0, 200 * 1000};
    constexpr size_t kMostConnects = 16;
    while (held_.size() < kMostConnects) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      held_.push_back(fd);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kTry, sizeof kTry);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (errno == EINPROGRESS) port_ = ntohs(a.sin_port);
        return;
      }
    }
  }
  ~SilentListener() { close(); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  /* 0 when the queue could not be filled. */
  int port() const { return port_; }
  /* From now on each connect to the port is refused. */
  void close() {
    for (int fd : held_) ::close(fd);
    held_.clear();
  }

 private:
  std::vector<int> held_;
  int port_ = 0;
};

#endif
