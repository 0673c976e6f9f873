// The service's socket over BSD sockets: IPv4 TCP with whole sends and 1024-byte receives,
// and the datagram forms.
#include "socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "ksv_failure.h"
#include "peer_queue.h"

namespace {

constexpr int kBacklog = 5;
constexpr size_t kReceiveBytes = Socket::kReceiveBytes;
constexpr int kNoLimit = -1;  // poll's wait without a time limit
constexpr int kFatalStatus = 1;
// While a send waits for room, the peer's progress is looked at this often per send timeout:
// the socket reports room only once much of its buffer has drained, long after the peer began
// to take bytes again.
constexpr unsigned kProgressChecksPerTimeout = 8;

[[noreturn]] void fatal(const std::string& text) {
  throw ksv::Failure(kFatalStatus, ksv::Stream::out, text + "\n");
}

// The first IPv4 address of a dotted address or a host name; false when there is none.
bool resolve(const std::string& host, in_addr& out) {
  if (inet_pton(AF_INET, host.c_str(), &out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

sockaddr_in ipv4(in_addr address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr = address;
  return a;
}

// One receive into a cleared buffer; text ends at the first NUL byte.
template <class Receive>
int receiveText(std::string& text, Receive receive, const char* failure) {
  text.clear();
  char buffer[kReceiveBytes + 1] = {};
  ssize_t n;
  do {
    n = receive(buffer, kReceiveBytes);
  } while (n < 0 && errno == EINTR);
  if (n < 0) fatal(failure);
  text = buffer;
  return static_cast<int>(n);
}

}  // namespace

std::optional<std::string> dottedAddress(const std::string& host) {
  in_addr address{};
  if (!resolve(host, address)) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return std::string(text);
}

Socket::Socket() = default;

Socket::~Socket() {
  if (handle_ != kNoSocket) ::close(handle_);
}

bool Socket::create() {
  close();
  handle_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (handle_ == kNoSocket) fatal("Failed to create a TCP socket!");
  return true;
}

bool Socket::UDP_create() {
  close();
  handle_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (handle_ == kNoSocket) fatal("Failed to creat a UDP socket!");
  return true;
}

bool Socket::bind(int port) {
  if (handle_ == kNoSocket) return false;
  // Every peer of the service is local; nothing is offered to other hosts.
  address_ = ipv4(in_addr{htonl(INADDR_LOOPBACK)}, port);
  // The connections of an earlier run on this port linger for a minute after it ended; they
  // must not keep the next program from listening (a second listener is still refused).
  const int reuse = 1;
  ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  return ::bind(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
}

bool Socket::listen() {
  if (handle_ == kNoSocket) return false;
  return ::listen(handle_, kBacklog) == 0;
}

bool Socket::accept(Socket& peer) {
  socklen_t length = sizeof address_;
  int fd;
  do {
    fd = ::accept(handle_, reinterpret_cast<sockaddr*>(&address_), &length);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  peer.close();
  peer.handle_ = fd;
  return true;
}

bool Socket::connect(const std::string& host, int port) {
  if (handle_ == kNoSocket) return false;
  in_addr address{};
  if (!resolve(host, address)) fatal("Unknown host name: " + host + "!");
  address_ = ipv4(address, port);
  if (sendTimeout_ == 0)
    return ::connect(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
  return connectWithinSendTimeout();
}

bool Socket::connectWithinSendTimeout() {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  const int flags = ::fcntl(handle_, F_GETFL);
  ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK);
  bool connected =
      ::connect(handle_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) == 0;
  if (!connected && errno == EINPROGRESS) {
    const Clock::time_point end = Clock::now() + milliseconds(sendTimeout_);
    pollfd p{handle_, POLLOUT, 0};
    int ready;
    do {
      // Rounded up: poll counts whole milliseconds, and the connect is given up only after the
      // full timeout.
      const auto left = std::chrono::ceil<milliseconds>(end - Clock::now()).count();
      ready = ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(0, left)));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    connected = ready > 0 &&
                ::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    // The system would go on trying for minutes: it must not hold up the sends that follow.
    if (ready == 0) close();
  }
  if (handle_ != kNoSocket) ::fcntl(handle_, F_SETFL, flags);
  return connected;
}

bool Socket::send(const std::string& text) {
  // A partial send is continued: a message cut short would be lost to the peer.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::send(handle_, text.data() + done, text.size() - done,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno != EINTR && ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitForRoom())) {
      return false;
    }
  }
  return true;
}

bool Socket::waitForRoom() {
  using Clock = std::chrono::steady_clock;
  if (sendTimeout_ == 0) {
    pollfd p{handle_, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kNoLimit);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
  }
  const std::chrono::milliseconds timeout(sendTimeout_);
  const int check = static_cast<int>(std::max(1u, sendTimeout_ / kProgressChecksPerTimeout));
  PeerProgress before = peerProgress();
  Clock::time_point lastTaken = Clock::now();
  for (;;) {
    pollfd p{handle_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, check);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    const PeerProgress now = peerProgress();
    if (now.tookBytesSince(before)) lastTaken = Clock::now();
    else if (Clock::now() - lastTaken >= timeout) return false;
    before = now;
  }
}

bool Socket::PeerProgress::tookBytesSince(const PeerProgress& before) const {
  const auto fell = [](const auto& from, const auto& to) { return from && to && *to < *from; };
  return fell(before.unacknowledged, unacknowledged) || fell(before.peerUnread, peerUnread);
}

Socket::PeerProgress Socket::peerProgress() const {
  PeerProgress progress;
  int bytes = 0;
  if (::ioctl(handle_, SIOCOUTQ, &bytes) == 0) progress.unacknowledged = bytes;
  progress.peerUnread = localPeerUnreadBytes(handle_);
  return progress;
}

void Socket::setSendTimeout(unsigned milliseconds) { sendTimeout_ = milliseconds; }

int Socket::recv(std::string& text) {
  return receiveText(
      text, [this](char* b, size_t n) { return ::recv(handle_, b, n, 0); },
      "Error in Socket::recv");
}

int Socket::recvPending(std::string& text) {
  return receiveText(
      text,
      [this](char* b, size_t n) {
        const ssize_t got = ::recv(handle_, b, n, MSG_DONTWAIT);
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : got;
      },
      "Error in Socket::recv");
}

bool Socket::UDP_send(const std::string& host, const std::string& data, int port) {
  in_addr address{};
  if (!resolve(host, address)) fatal("Socket::UDP_send: Unknown host address: " + host + "!");
  const sockaddr_in to = ipv4(address, port);
  if (::sendto(handle_, data.data(), data.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    fatal("Socket::UDP_send: Could not send data: " + data + "!");
  return true;
}

int Socket::UDP_recv(std::string& text) {
  return receiveText(
      text, [this](char* b, size_t n) { return ::recvfrom(handle_, b, n, 0, nullptr, nullptr); },
      "Socket::UDP_recv: failed to receive data!");
}

bool Socket::close() {
  if (handle_ != kNoSocket) ::close(handle_);
  handle_ = kNoSocket;
  return true;
}

void Socket::cleanup() {}

int Socket::localPort() const {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (handle_ == kNoSocket || getsockname(handle_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    return 0;
  return ntohs(a.sin_port);
}
