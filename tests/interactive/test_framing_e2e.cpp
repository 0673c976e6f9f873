// The command framing of a real program (Forkterm started with -interactive), steered over TCP
// by a scripted client: operation names inside a message past the length cap run nothing, and
// messages up to the cap are answered when a receive ends inside the next operation name.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "watchdog.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every wait of these tests ends after this long; far above what a run needs.
constexpr auto kPatience = 20s;
constexpr unsigned kGuardSeconds = 120;
// The service's pause before each receive, shortened for the tests.
const char* const kReceivePause = "KSV_INTERACTIVE_RECEIVE_PAUSE_MS=10";
constexpr int kInteractiveStatus = 255;
// The service's receive size and its cap on the length of a message.
constexpr size_t kReceiveBytes = 1024;
constexpr size_t kCap = 64 * 1024;

const std::string kMissingEnd = "Error: Missing 'end' string at the end of the message";

// ---- Sockets on the loopback address ----

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A listening socket on a free port of 127.0.0.1.
Fd listenLocal(int& port) {
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = loopback(0);
  socklen_t length = sizeof a;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd.get(), 1) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
    ADD_FAILURE() << "no listening socket";
  port = ntohs(a.sin_port);
  return fd;
}

// The connection that comes to listener within the patience, else none.
Fd acceptWithin(const Fd& listener) {
  pollfd p{listener.get(), POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1) return Fd();
  return Fd(accept(listener.get(), nullptr, nullptr));
}

// Connects to the port, retrying while the program has not begun to listen.
Fd connectWithin(int port) {
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    Fd fd(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = loopback(port);
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    std::this_thread::sleep_for(20ms);
  }
  return Fd();
}

// ---- The program and its controlling client ----

class Session {
 public:
  /* Starts Forkterm with -interactive on a free command port, connects to it and sets both
   * addresses (sequence numbers 1 and 2), taking the reply and result connections. */
  Session() {
    int replyPort = 0, resultPort = 0, commandPort = 0;
    const Fd replyListener = listenLocal(replyPort), resultListener = listenLocal(resultPort);
    listenLocal(commandPort);
    spawn({"-interactive", "-port", std::to_string(commandPort), "-f",
           std::string(KSV_BIN_DIR) + "/Forkterm_init.xml"});
    command_ = connectWithin(commandPort);
    EXPECT_GE(command_.get(), 0) << "the program does not listen";
    send("setcontrolclienturl#1#127.0.0.1#" + std::to_string(replyPort) + "#end");
    replies_ = acceptWithin(replyListener);
    EXPECT_GE(replies_.get(), 0) << "no reply connection";
    send("settransferclienturl#2#127.0.0.1#" + std::to_string(resultPort) + "#end");
    results_ = acceptWithin(resultListener);
    EXPECT_GE(results_.get(), 0) << "no result connection";
    EXPECT_EQ(answersUntil("done#2#end"), (std::vector<std::string>{"done#1#end", "done#2#end"}));
  }
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void send(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::send(command_.get(), text.data() + done, text.size() - done,
                               MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << "send failed";
      done += static_cast<size_t>(n);
    }
  }

  /* The answers received since the last call, up to and including last, split before each
   * "Error: " and each "done#" (error texts have no terminator). */
  std::vector<std::string> answersUntil(const std::string& last) {
    const auto deadline = Clock::now() + kPatience;
    size_t end;
    while ((end = replyText_.find(last)) == std::string::npos && Clock::now() < deadline)
      if (!receive()) break;
    if (end == std::string::npos) {
      ADD_FAILURE() << "no answer " << last << " in " << replyText_;
      return {};
    }
    const std::string text = replyText_.substr(0, end + last.size());
    replyText_.erase(0, end + last.size());
    std::vector<size_t> starts;
    for (const char* head : {"Error: ", "done#"})
      for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
        starts.push_back(at);
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> answers;
    for (size_t i = 0; i < starts.size(); ++i)
      answers.push_back(text.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : end +
                                                last.size()) - starts[i]));
    return answers;
  }

  /* Sends "shutdown" and expects its answer and the program's end within the patience. */
  void shutDown(const std::string& sequence) {
    send("shutdown#" + sequence + "#end");
    EXPECT_EQ(answersUntil("done#" + sequence + "#end"),
              std::vector<std::string>{"done#" + sequence + "#end"});
    const auto deadline = Clock::now() + kPatience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end";
    pid_ = -1;
    EXPECT_EQ(WEXITSTATUS(status), kInteractiveStatus) << ksv_test::readFile(dir_.file("out.txt"));
  }

 private:
  void spawn(std::vector<std::string> args) {
    const std::string path = std::string(KSV_BIN_DIR) + "/Forkterm";
    const std::string out = dir_.file("out.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envTexts{kReceivePause};
    for (char** e = environ; *e != nullptr; ++e) envTexts.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envTexts) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(pid_, 0) << "the program did not start";
  }

  // Appends what arrives within a short wait to the reply text; false once the peer closed.
  bool receive() {
    pollfd p{replies_.get(), POLLIN, 0};
    if (poll(&p, 1, 50) != 1) return true;
    char buffer[4096];
    const ssize_t n = recv(replies_.get(), buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    replyText_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  ksv_test::TempDir dir_;
  pid_t pid_ = -1;
  Fd command_, replies_, results_;
  std::string replyText_;
};

// "setfilter#<sequence>#yyy#end" of exactly size bytes.
std::string filterOfSize(const std::string& sequence, size_t size) {
  const std::string head = "setfilter#" + sequence + "#";
  return head + std::string(size - head.size() - 4, 'y') + "#end";
}

// In one send, a message past the cap that holds operation names with their "#" (shutdown,
// a reply address, start), then a command: one refusal, then that command's answer, and the
// service goes on.
TEST(InteractiveFraming, OperationsInsideAMessagePastTheCapRunNothing) {
  ksv_test::Watchdog guard(kGuardSeconds);
  Session s;
  s.send("setfilter#3#" + std::string(kCap, 'z') +
         "#shutdown#4#setcontrolclienturl#5#127.0.0.1#1#start#6#end" + "pause#7#end");
  EXPECT_EQ(s.answersUntil("done#7#end"), (std::vector<std::string>{kMissingEnd, "done#7#end"}));
  s.send("stop#8#end");
  EXPECT_EQ(s.answersUntil("done#8#end"), std::vector<std::string>{"done#8#end"});
  s.shutDown("9");
}

// A message of L bytes and "pause" after it, sent after a first message sized so that a full
// receive ends inside the word "pause" (when the whole send has arrived before the receives):
// L just below, at and just above the cap.
TEST(InteractiveFraming, MessagesUpToTheCapAreAnsweredWhenAReceiveEndsInTheNextName) {
  ksv_test::Watchdog guard(kGuardSeconds);
  Session s;
  for (size_t length = kCap - 1; length <= kCap + 1; ++length) {
    const std::string n = std::to_string(length);
    // Bytes of the first message: the receive ends two bytes into "pause".
    size_t first = kReceiveBytes - (length + 2) % kReceiveBytes;
    if (first < kReceiveBytes / 2) first += kReceiveBytes;
    s.send(filterOfSize("p" + n, first) + filterOfSize("z" + n, length) + "pause#n" + n + "#end");
    std::vector<std::string> answers = {"done#p" + n + "#end", "done#z" + n + "#end",
                                        "done#n" + n + "#end"};
    if (length > kCap) answers[1] = kMissingEnd;
    EXPECT_EQ(s.answersUntil("done#n" + n + "#end"), answers) << n;
  }
  s.shutDown("3");
}

}  // namespace
