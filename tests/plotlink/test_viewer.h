/* Test stand-in for the plot viewer: a loopback listener that records the bytes of each
 * connection, and a decoder of the link's packets written independently of the link. */
#ifndef TEST_VIEWER_H
#define TEST_VIEWER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "port_lock.h"
#include "process.h"

namespace testviewer {

/* Bound to 127.0.0.1; refuses connections until listen(). Port 0 takes a free port. */
class TestViewer {
 public:
  explicit TestViewer(int port = 0, bool listenNow = true) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (listenNow) listen();
  }
  ~TestViewer() {
    stop();
    if (fd_ >= 0) ::close(fd_);
  }
  TestViewer(const TestViewer&) = delete;
  TestViewer& operator=(const TestViewer&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }

  /* Accepts connections one after the other and reads each until its peer closes it. */
  void listen() {
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }

  /* The bytes of connection i once its peer has closed it; throws after the bound. */
  std::string closedConnection(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, kBound, [&] { return i < conns_.size() && conns_[i].closed; }))
      throw std::runtime_error("test viewer: connection not closed in time");
    return conns_[i].bytes;
  }
  /* The first n complete packets (length prefix included) of connection i, also while it
   * stays open; throws after the bound. */
  std::string receivedPackets(size_t i, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t end = 0;
    const auto complete = [&] {
      if (i >= conns_.size()) return false;
      const std::string& b = conns_[i].bytes;
      end = 0;
      for (size_t k = 0; k < n; ++k) {
        if (b.size() - end < 4) return false;
        uint32_t len = 0;
        for (int j = 0; j < 4; ++j) len = (len << 8) | static_cast<unsigned char>(b[end + j]);
        if (b.size() - end - 4 < len) return false;
        end += 4 + len;
      }
      return true;
    };
    if (!changed_.wait_for(lock, kBound, complete))
      throw std::runtime_error("test viewer: packets not received in time");
    return conns_[i].bytes.substr(0, end);
  }
  /* Closes the connection being read and accepts no more. */
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  size_t connectionCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return conns_.size();
  }

 private:
  /* Only a guard against a hung test, never a measure of speed. */
  static constexpr std::chrono::seconds kBound{600};
  struct Conn {
    std::string bytes;
    bool closed = false;
  };

  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 50) > 0;
  }
  void serve() {
    while (!stop_) {
      if (!readable(fd_)) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = conns_.size();
        conns_.emplace_back();
      }
      char buf[4096];
      while (!stop_) {
        if (!readable(c)) continue;
        const ssize_t n = ::read(c, buf, sizeof buf);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) break;
        conns_[index].bytes.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      }
      ::close(c);
      std::lock_guard<std::mutex> lock(mutex_);
      conns_[index].closed = true;
      changed_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Conn> conns_;
};

/* A stand-in bound, not yet listening, to one of the viewer's fixed ports, under that port's
 * lock for all test runs on this machine. */
class FixedPortViewer {
 public:
  explicit FixedPortViewer(int port) : lock_(port) {
    if (!lock_.held()) {
      why_ = "port " + std::to_string(port) + ": " + lock_.why();
      return;
    }
    viewer_.emplace(port, false);
    if (!viewer_->ok())
      why_ = "port " + std::to_string(port) + " is in use by a program other than these tests";
  }
  bool ok() const { return why_.empty(); }
  /* Why there is no stand-in, for the message of a skipped test. */
  const std::string& why() const { return why_; }
  TestViewer& viewer() { return *viewer_; }

 private:
  ksv_test::FixedPortLock lock_;  // taken before the port is bound, let go after it is closed
  std::optional<TestViewer> viewer_;
  std::string why_;
};

/* Sets environment variables for one test and puts the old values back; unset with nullptr. */
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value, 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

/* An environment in which no viewer can be reached or started: KESTRIVALOONHOME names an
 * empty directory, PATH holds no viewer, TMPDIR is private and sendDataPort is unset. */
class NoViewerEnvironment {
 public:
  NoViewerEnvironment() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(tmp());
    env_.set("KESTRIVALOONHOME", home().c_str());
    env_.set("PATH", root_.path().c_str());
    env_.set("TMPDIR", tmp().c_str());
    env_.set("sendDataPort", nullptr);
  }
  std::filesystem::path home() const { return std::filesystem::path(root_.path()) / "home"; }
  std::filesystem::path tmp() const { return std::filesystem::path(root_.path()) / "tmp"; }
  ScopedEnv& env() { return env_; }

 private:
  ksv_test::TempDir root_;
  ScopedEnv env_;
};

/* A port that nothing listens on (free when asked). */
inline int freePort() {
  TestViewer probe(0, false);
  return probe.port();
}

/* Reads the packets of a byte stream: big-endian length, then the payload. */
class Reader {
 public:
  explicit Reader(std::string bytes) : b_(std::move(bytes)) {}
  bool atEnd() const { return pos_ == b_.size(); }
  size_t remaining() const { return b_.size() - pos_; }

  uint32_t u32() { return static_cast<uint32_t>(be(4)); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint16_t u16() { return static_cast<uint16_t>(be(2)); }
  uint8_t u8() { return static_cast<uint8_t>(be(1)); }
  double f64() {
    const uint64_t bits = be(8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  /* A text of Latin-1 code units; nothing for the null string. */
  std::optional<std::string> str() {
    const uint32_t n = u32();
    if (n == 0xFFFFFFFFu) return std::nullopt;
    std::string s;
    for (uint32_t i = 0; i < n / 2; ++i) s += static_cast<char>(u16() & 0xFF);
    return s;
  }
  /* The next packet's payload as a reader of its own. */
  Reader packet() {
    const uint32_t n = u32();
    need(n);
    Reader r(b_.substr(pos_, n));
    pos_ += n;
    return r;
  }
  /* Packet payloads until the end of the stream. */
  std::vector<Reader> packets() {
    std::vector<Reader> all;
    while (!atEnd()) all.push_back(packet());
    return all;
  }

 private:
  void need(size_t n) const {
    if (b_.size() - pos_ < n) throw std::runtime_error("packet reader: stream too short");
  }
  uint64_t be(size_t n) {
    need(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b_[pos_++]);
    return v;
  }
  std::string b_;
  size_t pos_ = 0;
};

/* Bytes from a text of hexadecimal pairs; blanks and commas are ignored. */
inline std::string hexBytes(const char* hex) {
  std::string out;
  int nibbles = 0;
  unsigned value = 0;
  for (const char* p = hex; *p; ++p) {
    if (*p == ' ' || *p == ',') continue;
    value = value * 16 + static_cast<unsigned>(std::stoi(std::string(1, *p), nullptr, 16));
    if (++nibbles == 2) {
      out += static_cast<char>(value);
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

}  // namespace testviewer

#endif
