// The programs started with -interactive, steered by a scripted controlling client that
// listens on its own reply and result ports: a whole session, a thousand commands in a few
// packets, a client that goes away, messages past the framing cap and operation names inside
// them, messages at the cap's edge, a receive that ends inside an attribute, a flood to a
// reply receiver that never reads, a shutdown right after the set-up, during the pause between
// two results and while a result receiver takes nothing, and streams that equal plain runs of
// the same file whatever its stop time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mat_reader.h"
#include "port_lock.h"
#include "process.h"
#include "watchdog.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every wait of these tests ends as soon as what it waits for comes, and fails after this long:
// far above what a run needs also on a machine busy many times over.
constexpr auto kPatience = 300s;
constexpr unsigned kGuardSeconds = 1200;
// The service's pause before each receive, shortened for the tests.
const char* const kReceivePause = "KSV_INTERACTIVE_RECEIVE_PAUSE_MS=10";
constexpr int kInteractiveStatus = 255;
constexpr double kZero = 2.220446049250313e-13;

// The service's receive size, its cap on the length of a message, and the length of a
// well-formed filter past that cap.
constexpr size_t kReceiveBytes = 1024;
constexpr size_t kCap = 64 * 1024;
constexpr size_t kLongFilterBytes = 84019;
// Commands whose answers far exceed what the reply connection's buffers and the reply queue
// hold, sent in packets of about this size; what the program may grow by meanwhile.
constexpr int kFloodCommands = 300000;
constexpr size_t kFloodPacketBytes = 64 * 1024;
constexpr long kFloodGrowthKiB = 4 * 1024;

const std::string kUnknownParameter = "Error: Parameter nosuch not found";
const std::string kInvalidTime = "Error: The time value is not a valid double value";
const std::string kUnknownOperation = "Error: Unknown operation [please view documentation]";
const std::string kMissingEnd = "Error: Missing 'end' string at the end of the message";
const std::string kTimeNotStored = "Error: Time is not stored anymore";

// ---- Sockets on the loopback address ----

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = o.fd_;
    o.fd_ = -1;
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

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

// The program's command port, held while the session lives. A port the system handed out and
// took back may be handed out again at once (to a listener or a connection of a test running
// beside this one) before the program binds it; so the port lies below the range the system
// hands out, is locked against every other test run, and is free when taken.
class CommandPort {
 public:
  CommandPort() {
    const int below = firstEphemeralPort();
    const int lowest = std::max(kLowestPort, std::min(kPreferredLowest, below - kPool));
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> ports(lowest, std::min(lowest + kPool, below) - 1);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const int port = ports(pick);
      auto lock = std::make_unique<ksv_test::FixedPortLock>(port);
      if (!lock->held() || !bindable(port)) continue;
      port_ = port;
      lock_ = std::move(lock);
      return;
    }
    ADD_FAILURE() << "no free command port below " << below;
  }
  int port() const { return port_; }

 private:
  static constexpr int kLowestPort = 1024;
  static constexpr int kPreferredLowest = 20000;
  // Ports drawn from, each with its lock file: few enough to leave few files, enough that two
  // sessions seldom draw the same one (the second then waits for the first).
  static constexpr int kPool = 1024;
  static constexpr int kAttempts = 50;

  // The first port of the range the system hands out (Linux's default without the file).
  static int firstEphemeralPort() {
    constexpr int kDefault = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    return range >> first && first > kLowestPort + kPool ? first : kDefault;
  }
  static bool bindable(int port) {
    Fd fd(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = loopback(port);
    return bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
           listen(fd.get(), 1) == 0;
  }

  int port_ = 0;
  std::unique_ptr<ksv_test::FixedPortLock> lock_;
};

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

void sendAll(const Fd& fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fd.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
    ASSERT_GT(n, 0) << "send failed";
    done += static_cast<size_t>(n);
  }
}

// Appends what arrives within ms to text; false once the peer has closed.
bool receiveInto(const Fd& fd, std::string& text, int ms) {
  pollfd p{fd.get(), POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return true;
  char buffer[4096];
  const ssize_t n = recv(fd.get(), buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  text.append(buffer, static_cast<size_t>(n));
  return true;
}

// ---- The program as a child process ----

// A memory figure of a running process ("VmRSS", "VmHWM") in KiB; 0 once it has ended.
long memoryKiB(pid_t pid, const std::string& key) {
  const std::string status = ksv_test::readFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find(key + ":");
  if (at == std::string::npos) return 0;
  return std::strtol(status.c_str() + at + key.size() + 1, nullptr, 10);
}

class Program {
 public:
  Program(const std::string& path, std::vector<std::string> args, const ksv_test::TempDir& dir)
      : out_(dir.file("out.txt")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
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
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  /* The exit status once the program has ended within the patience; -1 when it had not
   * (it is ended then) or ended by a signal. */
  int exitStatus(std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const { return ksv_test::readFile(out_); }

 private:
  std::string out_;
  pid_t pid_ = -1;
};

// ---- The scripted controlling client ----

struct Result {
  double time;
  std::string variables;  // the variables section
  std::string text;
  std::string parameters = "";  // the parameters section
};

class Session {
 public:
  /* Writes the files of the run into the session's directory; returns the program's own
   * arguments. */
  using Prepare = std::function<std::vector<std::string>(const ksv_test::TempDir&)>;

  /* Starts the program with -interactive -port P and connects to its command port. */
  Session(const std::string& program, const Prepare& prepare)
      : replyListener_(listenLocal(replyPort_)), resultListener_(listenLocal(resultPort_)) {
    std::vector<std::string> args = prepare(dir_);
    const int commandPort = commandPort_.port();
    args.insert(args.begin(), {"-interactive", "-port", std::to_string(commandPort)});
    program_ = std::make_unique<Program>(std::string(KSV_BIN_DIR) + "/" + program, args, dir_);
    EXPECT_TRUE(program_->started());
    command_ = connectWithin(commandPort);
    EXPECT_GE(command_.get(), 0) << "the program does not listen";
  }

  const ksv_test::TempDir& dir() const { return dir_; }
  Program& program() { return *program_; }
  std::string replyUrl() const { return "127.0.0.1#" + std::to_string(replyPort_); }
  std::string resultUrl() const { return "127.0.0.1#" + std::to_string(resultPort_); }

  void send(const std::string& text) { sendAll(command_, text); }
  /* Sends "shutdown" with the sequence, waits for its reply and for the program's end. */
  void shutDown(const std::string& sequence) {
    send("shutdown#" + sequence + "#end");
    answersUntil("done#" + sequence + "#end");
    EXPECT_EQ(program_->exitStatus(), kInteractiveStatus);
  }
  void closeCommandConnection() { command_.reset(); }

  /* Sends both URL commands (sequence numbers 1 and 2) and takes the two connections. */
  void setUp(const std::string& more = "") {
    send("setcontrolclienturl#1#" + replyUrl() + "#end");
    replies_ = acceptWithin(replyListener_);
    ASSERT_GE(replies_.get(), 0) << "no reply connection";
    send("settransferclienturl#2#" + resultUrl() + "#end" + more);
    results_ = acceptWithin(resultListener_);
    ASSERT_GE(results_.get(), 0) << "no result connection";
  }

  /* The answers received since the last call, up to and including last. The reply stream is
   * split before each "Error: " and each "done#" (error texts have no terminator). */
  std::vector<std::string> answersUntil(const std::string& last) {
    const auto deadline = Clock::now() + kPatience;
    size_t end;
    while ((end = replyText_.find(last)) == std::string::npos && Clock::now() < deadline)
      if (!receiveInto(replies_, replyText_, 50)) break;
    if (end == std::string::npos) {
      ADD_FAILURE() << "no answer " << last << " in " << replyText_;
      return {};
    }
    std::vector<std::string> answers = splitAnswers(replyText_.substr(0, end + last.size()));
    replyText_.erase(0, end + last.size());
    allAnswers_.insert(allAnswers_.end(), answers.begin(), answers.end());
    return answers;
  }
  const std::vector<std::string>& allAnswers() const { return allAnswers_; }

  /* Results until one at time at least t arrived (all results received meanwhile). */
  std::vector<Result> resultsUntil(double t) {
    std::vector<Result> taken;
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      for (Result& r : completeResults()) taken.push_back(std::move(r));
      if (!taken.empty() && taken.back().time >= t) return taken;
      if (!receiveInto(results_, resultText_, 50)) break;
    }
    ADD_FAILURE() << "no result at " << t;
    return taken;
  }
  /* Bytes that have arrived on the result connection and are not read yet. */
  int unreadResultBytes() const {
    int bytes = 0;
    ioctl(results_.get(), FIONREAD, &bytes);
    return bytes;
  }
  /* The results that arrive within the time. */
  std::vector<Result> resultsWithin(std::chrono::milliseconds ms) {
    const auto deadline = Clock::now() + ms;
    while (Clock::now() < deadline && receiveInto(results_, resultText_, 20)) {
    }
    return completeResults();
  }

  static std::vector<std::string> splitAnswers(const std::string& text) {
    std::vector<size_t> starts;
    for (const char* head : {"Error: ", "done#"})
      for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
        starts.push_back(at);
    std::sort(starts.begin(), starts.end());
    std::vector<std::string> answers;
    for (size_t i = 0; i < starts.size(); ++i) {
      const size_t to = i + 1 < starts.size() ? starts[i + 1] : text.size();
      answers.push_back(text.substr(starts[i], to - starts[i]));
    }
    return answers;
  }

 private:
  std::vector<Result> completeResults() {
    std::vector<Result> results;
    size_t end;
    while ((end = resultText_.find("#end")) != std::string::npos) {
      const std::string text = resultText_.substr(0, end + 4);
      resultText_.erase(0, end + 4);
      Result r{std::nan(""), "", text};
      const size_t timeAt = text.find('#') + 1, variablesAt = text.find('#', timeAt) + 1;
      if (text.rfind("result#", 0) == 0) {
        r.time = std::strtod(text.c_str() + timeAt, nullptr);
        const size_t parametersAt = text.find('#', variablesAt) + 1;
        r.variables = text.substr(variablesAt, parametersAt - 1 - variablesAt);
        if (parametersAt < end) r.parameters = text.substr(parametersAt, end - parametersAt);
      }
      EXPECT_FALSE(std::isnan(r.time)) << text;
      results.push_back(r);
    }
    return results;
  }

  ksv_test::TempDir dir_;
  int replyPort_ = 0, resultPort_ = 0;
  Fd replyListener_, resultListener_;
  CommandPort commandPort_;
  std::unique_ptr<Program> program_;
  Fd command_, replies_, results_;
  std::string replyText_, resultText_;
  std::vector<std::string> allAnswers_;
};

using Edits = std::vector<std::pair<std::string, std::string>>;

/* Writes the model's shipped start-value file with each edit (the first occurrence of its text
 * replaced) into dir as "<model>_test_init.xml"; returns the arguments that select it. */
std::vector<std::string> writeStartValues(const ksv_test::TempDir& dir, const std::string& model,
                                          const Edits& edits) {
  std::string text = ksv_test::readFile(std::string(KSV_BIN_DIR) + "/" + model + "_init.xml");
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  const std::string name = model + "_test_init.xml";
  ksv_test::writeFile(dir.file(name), text);
  return {"-f", name};
}

Session::Prepare editedStartValues(const std::string& model, const Edits& edits) {
  return [model, edits](const ksv_test::TempDir& dir) {
    return writeStartValues(dir, model, edits);
  };
}

// A Kinkblend session from a start-value file with stop 1, step 0.1, euler and xx = 0.
class KinkblendSession : public Session {
 public:
  KinkblendSession() : Session("Kinkblend", editedStartValues("Kinkblend", kEdits)) {}

 private:
  static inline const Edits kEdits = {{"stopTime=\"5\"", "stopTime=\"1\""},
                                      {"solver=\"dassl\"", "solver=\"euler\""},
                                      {"stepSize=\"0.1\"", "stepSize=\"0.1\""}};
};

// Forkterm on its shipped start values.
class ForktermSession : public Session {
 public:
  ForktermSession()
      : Session("Forkterm", [](const ksv_test::TempDir&) {
          return std::vector<std::string>{"-f", std::string(KSV_BIN_DIR) + "/Forkterm_init.xml"};
        }) {}
};

// xx grows with time until 0.5 and stays there; results carry 6 significant digits.
void expectStepResults(const std::vector<Result>& results, int firstStep) {
  for (size_t i = 0; i < results.size(); ++i) {
    const double t = (firstStep + static_cast<int>(i)) * 0.1;
    SCOPED_TRACE(results[i].text);
    EXPECT_NEAR(results[i].time, t, 1e-9);
    ASSERT_EQ(results[i].variables.rfind("xx=", 0), 0u);
    EXPECT_NEAR(std::strtod(results[i].variables.c_str() + 3, nullptr), std::min(t, 0.5), 1e-6);
  }
}

TEST(InteractiveKinkblend, WholeSession) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();
  EXPECT_EQ(s.answersUntil("done#2#end"), (std::vector<std::string>{"done#1#end", "done#2#end"}));

  s.send("setfilter#3#xx##end");
  s.answersUntil("done#3#end");
  s.send("start#4#end");
  s.answersUntil("done#4#end");
  std::vector<Result> run = s.resultsUntil(0.55);
  ASSERT_GE(run.size(), 7u);
  EXPECT_EQ(run[0].text, "result#2.22045e-13#xx=2.22045e-13##end");  // the zero step
  expectStepResults(run, 0);

  s.send("pause#5#end");
  s.answersUntil("done#5#end");
  s.resultsWithin(600ms);  // what was under way when the pause came
  s.send("changetime#6#0.2#end");
  s.answersUntil("done#6#end");
  s.send("start#7#end");
  s.answersUntil("done#7#end");
  const std::vector<Result> resumed = s.resultsUntil(0.65);
  ASSERT_FALSE(resumed.empty());
  expectStepResults(resumed, 3);  // from the step after 0.2

  s.send("pause#8#end");
  s.answersUntil("done#8#end");
  s.resultsWithin(600ms);
  s.send("changevalue#9#0.3#nosuch=1#end");
  EXPECT_EQ(s.answersUntil("done#9#end"),
            (std::vector<std::string>{kUnknownParameter, "done#9#end"}));
  // An unknown name does not begin a message, so the unknown operation comes first in its
  // packet; the messages after it are cut off at their own names.
  s.send("foo#10#x#end");
  s.send("changetime#11#abc#end");
  s.send("stop#12#end");
  EXPECT_EQ(s.answersUntil("done#12#end"),
            (std::vector<std::string>{kUnknownOperation, kInvalidTime, "done#12#end"}));
  s.resultsWithin(300ms);
  s.send("start#13#end");
  s.answersUntil("done#13#end");
  const std::vector<Result> again = s.resultsUntil(kZero / 2);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].time, 2.22045e-13);  // the zero step again, from the start values
  EXPECT_NEAR(std::strtod(again[0].variables.c_str() + 3, nullptr), 0.0, 1e-12);

  s.send("shutdown#14#end");
  s.answersUntil("done#14#end");
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  const std::vector<std::string> expected = {
      "done#1#end",  "done#2#end",        "done#3#end",        "done#4#end", "done#5#end",
      "done#6#end",  "done#7#end",        "done#8#end",        kUnknownParameter,
      "done#9#end",  kUnknownOperation,   kInvalidTime,        "done#12#end",
      "done#13#end", "done#14#end"};
  EXPECT_EQ(s.allAnswers(), expected);
  const std::string out = s.program().output();
  EXPECT_NE(out.find("simulation finished!\n"), std::string::npos) << out;
}

TEST(InteractiveKinkblend, ThousandCommandsInAFewPacketsAreAnsweredInOrder) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();
  s.answersUntil("done#2#end");
  constexpr int kCommands = 1000, kPackets = 4;
  std::vector<std::string> expected;
  std::string packet;
  for (int i = 0; i < kCommands; ++i) {
    const std::string n = std::to_string(i + 3);
    if (i % 10 == 9) {
      packet += "changetime#" + n + "#x#end";
      expected.push_back(kInvalidTime);
    } else {
      packet += "setfilter#" + n + "#xx##end";
      expected.push_back("done#" + n + "#end");
    }
    if ((i + 1) % (kCommands / kPackets) == 0) {
      s.send(packet);
      packet.clear();
    }
  }
  s.send("shutdown#9999#end");
  expected.push_back("done#9999#end");
  EXPECT_EQ(s.answersUntil("done#9999#end"), expected);
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
}

TEST(InteractiveKinkblend, ClientThatDisconnectsEndsTheProgram) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp("start#3#end");
  s.answersUntil("done#3#end");
  s.resultsUntil(0.25);
  s.closeCommandConnection();
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  EXPECT_NE(s.program().output().find("simulation finished!\n"), std::string::npos);
}

TEST(InteractiveKinkblend, MessagesPastTheCapAreDroppedWholeAndTheNextIsAnswered) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();
  s.answersUntil("done#2#end");
  // Text without a "#end" goes on until one comes, so the long text ends with its own.
  s.send(std::string(100 * 1024, 'A') + "#end");
  s.send("pause#after#end");
  EXPECT_EQ(s.answersUntil("done#after#end"),
            (std::vector<std::string>{kMissingEnd, "done#after#end"}));
  // A well-formed filter too long for the cap.
  const std::string head = "setfilter#h1#", end = "#end";
  std::string names;
  while (names.size() < kLongFilterBytes) names += "xx:";
  names.resize(kLongFilterBytes - head.size() - end.size());
  s.send(head + names + end + "pause#h2#end");
  EXPECT_EQ(s.answersUntil("done#h2#end"), (std::vector<std::string>{kMissingEnd, "done#h2#end"}));
  s.shutDown("4");
}

// In one send, a message past the cap that holds operation names with their "#" (shutdown,
// a reply address, start), then a command: one refusal, then that command's answer, and the
// service goes on.
TEST(InteractiveForkterm, OperationsInsideAMessagePastTheCapRunNothing) {
  ksv_test::Watchdog guard(kGuardSeconds);
  ForktermSession s;
  s.setUp();
  s.answersUntil("done#2#end");
  s.send("setfilter#3#" + std::string(kCap, 'z') +
         "#shutdown#4#setcontrolclienturl#5#127.0.0.1#1#start#6#end" + "pause#7#end");
  EXPECT_EQ(s.answersUntil("done#7#end"), (std::vector<std::string>{kMissingEnd, "done#7#end"}));
  s.send("stop#8#end");
  EXPECT_EQ(s.answersUntil("done#8#end"), std::vector<std::string>{"done#8#end"});
  s.shutDown("9");
}

// "setfilter#<sequence>#yyy#end" of exactly size bytes.
std::string filterOfSize(const std::string& sequence, size_t size) {
  const std::string head = "setfilter#" + sequence + "#";
  return head + std::string(size - head.size() - 4, 'y') + "#end";
}

// A message of L bytes and "pause" after it, sent after a first message sized so that a full
// receive ends inside the word "pause" (when the whole send has arrived before the receives):
// L just below, at and just above the cap.
TEST(InteractiveForkterm, MessagesUpToTheCapAreAnsweredWhenAReceiveEndsInTheNextName) {
  ksv_test::Watchdog guard(kGuardSeconds);
  ForktermSession s;
  s.setUp();
  s.answersUntil("done#2#end");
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

// One packet whose first 1024 bytes end right after the "#end" in the attribute
// "xx#endTime": the receive that takes them is joined with the rest before it is split.
TEST(InteractiveKinkblend, AReceiveEndingInsideAnAttributeDoesNotCutTheMessage) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();
  s.answersUntil("done#2#end");
  const std::string pad = "setfilter#pad#", padEnd = "##end", cut = "setfilter#3#xx#end";
  const std::string full =
      pad + std::string(kReceiveBytes - pad.size() - padEnd.size() - cut.size(), 'y') + padEnd +
      cut;
  ASSERT_EQ(full.size(), kReceiveBytes);
  s.send(full + "Time#end");
  s.send("start#4#end");
  EXPECT_EQ(s.answersUntil("done#4#end"),
            (std::vector<std::string>{"done#pad#end", "done#3#end", "done#4#end"}));
  const std::vector<Result> run = s.resultsUntil(0.0);
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run[0].variables.rfind("xx=", 0), 0u) << run[0].text;  // xx went in as a variable
  s.shutDown("5");
}

// A reply receiver that never reads while a flood of commands arrives: the program's memory
// stays bounded, and the shutdown at the end of the flood still ends it.
TEST(InteractiveKinkblend, FloodToAReplyReceiverThatNeverReads) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();  // the replies are never read
  const pid_t pid = s.program().pid();
  const long before = memoryKiB(pid, "VmRSS");
  ASSERT_GT(before, 0);
  std::thread flood([&s] {
    std::string packet;
    for (int i = 0; i < kFloodCommands; ++i) {
      packet += "changetime#" + std::to_string(i) + "#x#end";  // answered by an error text
      if (packet.size() > kFloodPacketBytes) {
        s.send(packet);
        packet.clear();
      }
    }
    s.send(packet + "shutdown#9#end");
  });
  long peak = before;
  const auto deadline = Clock::now() + kPatience * 2;
  for (long kib; (kib = memoryKiB(pid, "VmHWM")) > 0 && Clock::now() < deadline;) {
    peak = std::max(peak, kib);
    std::this_thread::sleep_for(10ms);
  }
  flood.join();
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(peak - before, kFloodGrowthKiB) << "from " << before << " KiB to " << peak << " KiB";
#endif
  const std::string out = s.program().output();
  EXPECT_NE(out.find("Fail to send\n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 21), "simulation finished!\n");
}

TEST(InteractiveForkterm, ShutdownRightAfterTheSetUpIsAnswered) {
  ksv_test::Watchdog guard(kGuardSeconds);
  ForktermSession s;
  s.setUp("shutdown#3#end");
  EXPECT_EQ(s.answersUntil("done#3#end"),
            (std::vector<std::string>{"done#1#end", "done#2#end", "done#3#end"}));
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  const std::string out = s.program().output();
  EXPECT_EQ(out.rfind("userPort\nstartInteractiveSimulation: 20110520_1120\n", 0), 0u) << out;
  EXPECT_NE(out.find("Message send: done#3#end\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 21), "simulation finished!\n") << out;
}

// ---- Runs that a client starts, stops, changes and shuts down ----

// What the tests below edit in a model's shipped start-value file.
struct Model {
  const char* name;
  const char* stopTime;  // the attributes as shipped
  const char* stepSize;
  double step;
};
const Model kKinkblend{"Kinkblend", "stopTime=\"5\"", "stepSize=\"0.1\"", 0.1};
const Model kSwaybody{"Swaybody", "stopTime=\"5\"", "stepSize=\"0.01\"", 0.01};
const Model kForkterm{"Forkterm", "stopTime=\"1\"", "stepSize=\"0.002\"", 0.002};

void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

bool isZeroStep(const Result& r) { return r.text.rfind("result#2.22045e-13#", 0) == 0; }

// The value of name in a section of a result message (name=value entries joined by ":"); NaN
// when it is not there.
double entryValue(const std::string& section, const std::string& name) {
  const std::string entries = ":" + section;
  const size_t at = entries.find(":" + name + "=");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(entries.c_str() + at + name.size() + 2, nullptr);
}

double variableValue(const Result& r, const std::string& name) {
  return entryValue(r.variables, name);
}

double parameterValue(const Result& r, const std::string& name) {
  return entryValue(r.parameters, name);
}

struct FarStopCase {
  Model model;
  bool closeConnection;  // else "shutdown"
};

void PrintTo(const FarStopCase& c, std::ostream* os) { *os << c.model.name; }

class FarStopTime : public testing::TestWithParam<FarStopCase> {};

// The file's stop time does not lengthen the intervals: with 10^9 output steps in the file, the
// zero step and the first interval come at once, each one step. A shutdown, or a closed command
// connection, in the pause after them ends the program.
TEST_P(FarStopTime, StreamsAtOnceAndEndsAtTheShutdown) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const FarStopCase& c = GetParam();
  const std::string model = c.model.name;
  const Edits edits = {{c.model.stopTime, "stopTime=\"1e9\""},
                       {c.model.stepSize, "stepSize=\"1\""},
                       {"solver=\"dassl\"", "solver=\"euler\""}};
  Session s(model, editedStartValues(model, edits));
  s.setUp("start#3#end");
  s.answersUntil("done#3#end");
  const std::vector<Result> run = s.resultsUntil(1.0);
  ASSERT_EQ(run.size(), 2u);
  EXPECT_TRUE(isZeroStep(run[0])) << run[0].text;
  EXPECT_NEAR(run[1].time, 1.0, 1e-9) << run[1].text;
  if (c.closeConnection) {
    s.closeCommandConnection();
    EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  } else {
    s.shutDown("4");
  }
  const std::string out = s.program().output();
  const std::string end = "simulation finished!\n";
  EXPECT_TRUE(out.size() >= end.size() && out.substr(out.size() - end.size()) == end) << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, FarStopTime,
                         testing::Values(FarStopCase{kSwaybody, false},
                                         FarStopCase{kSwaybody, true},
                                         FarStopCase{kForkterm, false}),
                         [](const testing::TestParamInfo<FarStopCase>& info) {
                           return std::string(info.param.model.name) +
                                  (info.param.closeConnection ? "ClosedConnection" : "Shutdown");
                         });

// After each result the transfer thread pauses for the step size, here a little longer than
// the shutdown waits for it. The shutdown ends the pause, so that the thread has ended before
// the program's end destroys what it uses (a thread waking meanwhile is reported on the
// ThreadSanitizer stage).
TEST(InteractiveForkterm, ShutdownDuringTheResultsPauseEndsTheTransferThreadFirst) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const Edits edits = {{kForkterm.stopTime, "stopTime=\"50.5\""},
                       {kForkterm.stepSize, "stepSize=\"5.05\""}};
  Session s("Forkterm", editedStartValues("Forkterm", edits));
  s.setUp("start#3#end");
  s.answersUntil("done#3#end");
  ASSERT_FALSE(s.resultsUntil(0.0).empty());  // the zero step; the pause follows
  s.shutDown("4");
  const std::string out = s.program().output();
  EXPECT_EQ(out.substr(out.size() - 21), "simulation finished!\n") << out;
}

// The names of a model's real algebraic variables in its shipped start-value file, joined by ":".
std::string algebraicNames(const std::string& model) {
  const std::string text = ksv_test::readFile(std::string(KSV_BIN_DIR) + "/" + model + "_init.xml");
  const std::string head = "<ScalarVariable name=\"", kind = "classType=\"";
  std::string names;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t from = at + head.size(), to = text.find('"', from);
    const size_t kindAt = text.find(kind, to) + kind.size();
    if (text.compare(kindAt, 5, "rAlg\"") == 0)
      names += (names.empty() ? "" : ":") + text.substr(from, to - from);
  }
  return names;
}

// A result receiver that takes nothing holds the transfer thread in a send for longer than the
// shutdown waits for it, and begins to read only once the shutdown is answered: the thread
// wakes while the program ends. The program ends without destroying what that thread still
// uses (a thread meeting destroyed objects is reported on the ThreadSanitizer stage).
TEST(InteractiveSwaybody, ResultReceiverThatReadsOnlyOnceTheShutdownIsAnswered) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const Edits edits = {{kSwaybody.stopTime, "stopTime=\"0.001\""},
                       {kSwaybody.stepSize, "stepSize=\"0.0001\""}};
  Session s("Swaybody", editedStartValues("Swaybody", edits));
  // Large messages, so that a few fill what the connection holds.
  s.setUp("setfilter#3#" + algebraicNames("Swaybody") + "##endstart#4#end");
  s.answersUntil("done#4#end");
  // Until the messages that have arrived stop growing: the receiving side is full, the sending
  // side fills behind it.
  constexpr int kSteadyPolls = 4;
  const auto deadline = Clock::now() + kPatience;
  for (int last = -1, steady = 0; steady < kSteadyPolls && Clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    const int now = s.unreadResultBytes();
    steady = now > 0 && now == last ? steady + 1 : 0;
    last = now;
  }
  s.send("shutdown#5#end");
  s.answersUntil("done#5#end");
  s.resultsWithin(kPatience);  // until the program has closed the connection
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  const std::string out = s.program().output();
  EXPECT_EQ(out.substr(out.size() - 21), "simulation finished!\n") << out;
}

class StopAndStart : public testing::TestWithParam<std::string> {};

TEST_P(StopAndStart, SendsTheResultsOfTheFirstStartAgain) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const Edits edits = {{"stopTime=\"5\"", "stopTime=\"1\""},
                       {"solver=\"dassl\"", "solver=\"" + GetParam() + "\""},
                       {"stepSize=\"0.1\"", "stepSize=\"0.1\""}};
  Session s("Kinkblend", editedStartValues("Kinkblend", edits));
  s.setUp("setfilter#3#xx:z:y:x##end");
  s.answersUntil("done#3#end");
  // The first run, paused once on the way (a start leaves a resume token behind).
  s.send("start#4#end");
  s.answersUntil("done#4#end");
  std::vector<Result> first = s.resultsUntil(0.15);
  s.send("pause#5#end");
  s.answersUntil("done#5#end");
  s.send("start#6#end");
  s.answersUntil("done#6#end");
  for (Result& r : s.resultsUntil(0.45)) first.push_back(std::move(r));
  s.send("stop#7#end");
  s.answersUntil("done#7#end");
  s.send("start#8#end");
  s.answersUntil("done#8#end");
  // Messages under way when the stop came may arrive after it: the wait is for the second
  // run's own result at 0.45, after its zero step.
  std::vector<Result> second;
  while (std::find_if(second.begin(), second.end(), isZeroStep) == second.end() ||
         second.back().time < 0.45) {
    const std::vector<Result> more = s.resultsUntil(0.0);
    if (more.empty()) break;
    second.insert(second.end(), more.begin(), more.end());
  }
  while (!second.empty() && !isZeroStep(second[0])) {
    EXPECT_GT(second[0].time, 0.35) << second[0].text;
    second.erase(second.begin());
  }
  constexpr size_t kCompared = 6;  // the zero step to 0.5
  ASSERT_GE(first.size(), kCompared);
  ASSERT_GE(second.size(), kCompared);
  for (size_t i = 0; i < kCompared; ++i) {
    EXPECT_NEAR(first[i].time, i * 0.1, 1e-9) << first[i].text;
    EXPECT_EQ(second[i].text, first[i].text);
  }
  s.shutDown("9");
  const std::string out = s.program().output();
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Methods, StopAndStart,
                         testing::Values("euler", "rungekutta", "dassl"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// The step size of the start-value file by the plain run's rule: 0, empty and unreadable mean
// 0.001. A negative one, or one too small to move the time on, is refused at each start before
// anything is computed: the simulation stays stopped and the service goes on answering.
TEST(InteractiveKinkblend, StepSizeOfTheStartValues) {
  ksv_test::Watchdog guard(kGuardSeconds);
  struct Case {
    const char* stepSize;
    const char* refusal;  // none: the run advances
  };
  const Case cases[] = {
      {"0", nullptr},
      {"", nullptr},
      {"abc", nullptr},
      {"-0.1", "Error: The step size -0.1 is negative or not a finite number"},
      {"1e-300", "Error: The step size 1e-300 is too small to advance the time from 2.22045e-13"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stepSize);
    Session s("Kinkblend", editedStartValues("Kinkblend", {{kKinkblend.stepSize,
                                                            std::string("stepSize=\"") +
                                                                c.stepSize + "\""}}));
    s.setUp("setfilter#3#xx##endstart#4#end");
    if (c.refusal == nullptr) {
      s.answersUntil("done#4#end");
      const std::vector<Result> run = s.resultsUntil(0.003);
      ASSERT_GE(run.size(), 4u);
      for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(run[i].time, i * 0.001, 1e-9) << run[i].text;
      s.shutDown("6");
      continue;
    }
    // Until each answer has come as often as given (the refusal and the start's answer come
    // in either order).
    const auto until = [&s](const std::string& answer, long times) {
      while (std::count(s.allAnswers().begin(), s.allAnswers().end(), answer) < times)
        if (s.answersUntil(answer).empty()) return;
    };
    until("done#4#end", 1);
    until(c.refusal, 1);
    s.send("start#5#end");
    until("done#5#end", 1);
    until(c.refusal, 2);
    s.shutDown("6");
    EXPECT_TRUE(s.resultsWithin(kPatience).empty());
  }
}

class StartAndStopInOneReceive : public testing::TestWithParam<Model> {};

TEST_P(StartAndStopInOneReceive, EachStartSendsItsZeroStepOnce) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const Model& m = GetParam();
  Session s(m.name, editedStartValues(m.name, {}));
  s.setUp();
  s.answersUntil("done#2#end");
  s.send("start#3#endstop#4#end");
  s.answersUntil("done#4#end");
  s.send("start#5#end");
  s.answersUntil("done#5#end");
  // Until the second start's zero step and two results after it have come.
  std::vector<Result> results;
  const auto lastZeroStep = [&] {
    const auto r = std::find_if(results.rbegin(), results.rend(), isZeroStep);
    return r == results.rend() ? results.size() : results.size() - 1 - (r - results.rbegin());
  };
  while (lastZeroStep() == results.size() || results.size() - lastZeroStep() < 3) {
    const std::vector<Result> more = s.resultsUntil(0.0);
    if (more.empty()) break;
    results.insert(results.end(), more.begin(), more.end());
  }
  s.shutDown("6");
  // The first start's steps can be sent only when the stop found them stored (its range line
  // names the newest); one being computed when the stop came is never sent.
  const std::string out = s.program().output();
  const std::string range = "Control:\tFunct.: pauseSimulation\t[";
  const size_t at = out.find(range);
  ASSERT_NE(at, std::string::npos) << out;
  const double newestAtStop = std::strtod(out.c_str() + out.find(" - ", at) + 3, nullptr);
  const size_t second = lastZeroStep();
  ASSERT_LE(second + 3, results.size());
  EXPECT_TRUE(second == 0 || (newestAtStop != -1.0 && isZeroStep(results[0]) &&
                              std::count_if(results.begin(), results.end(), isZeroStep) == 2))
      << results[0].text << "\n" << out;
  for (size_t i = 0; i < results.size(); ++i) {
    const size_t k = i < second ? i : i - second;  // the step of its run
    EXPECT_NEAR(results[i].time, k == 0 ? 2.22045e-13 : k * m.step, 1e-9) << results[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartAndStopInOneReceive,
                         testing::Values(kKinkblend, kSwaybody, kForkterm),
                         [](const testing::TestParamInfo<Model>& info) {
                           return std::string(info.param.name);
                         });

// A session compared with a plain run: the model, the session's start-value file (edits of the
// shipped one), the variables compared, and the times up to which they are.
struct ReferenceCase {
  const char* label;
  Model model;
  Edits edits;
  std::vector<std::string> variables;
  double horizon;
  // Relative difference allowed: the printed digits, or for states that dassl integrates afresh
  // in every interval a few tolerances per interval.
  double tolerance;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.label; }

class StreamedValues : public testing::TestWithParam<ReferenceCase> {};

// The run's mat result: time and the named variables at every output point.
struct MatResult {
  explicit MatResult(const std::string& path) : matrices(readMat(path)) {
    EXPECT_EQ(names(matrices), kMatrixNames);
  }
  const Matrix& matrix(const std::string& name) const {
    for (const Matrix& m : matrices)
      if (m.name == name) return m;
    ADD_FAILURE() << "no matrix " << name;
    return matrices.front();
  }
  // The trajectory of the variable at output point (column) k.
  double value(const std::string& variable, int32_t k) const {
    const Matrix& names = matrix("name");
    const Matrix& info = matrix("dataInfo");
    for (int32_t j = 0; j < names.cols; ++j) {
      if (names.text(static_cast<size_t>(j)) != variable) continue;
      EXPECT_EQ(info.int32(4 * static_cast<size_t>(j)), 2) << variable;  // in data_2
      const int32_t column = info.int32(4 * static_cast<size_t>(j) + 1);
      const double v = matrix("data_2").real(static_cast<size_t>(std::abs(column) - 1),
                                             static_cast<size_t>(k));
      return column < 0 ? -v : v;
    }
    ADD_FAILURE() << "no variable " << variable;
    return std::nan("");
  }
  int32_t points() const { return matrix("data_2").cols; }
  // The output points at time t: one, or those of an event there.
  std::vector<int32_t> at(double t) const {
    std::vector<int32_t> found;
    for (int32_t k = 0; k < points(); ++k)
      if (std::fabs(value("time", k) - t) <= kSameTime) found.push_back(k);
    return found;
  }
  static constexpr double kSameTime = 1e-9;
  std::vector<Matrix> matrices;
};

// Text with the value of the first attribute name="..." replaced.
std::string withAttribute(std::string text, const std::string& name, const std::string& value) {
  const std::string head = " " + name + "=\"";
  const size_t at = text.find(head);
  EXPECT_NE(at, std::string::npos) << name;
  if (at == std::string::npos) return text;
  const size_t from = at + head.size();
  return text.replace(from, text.find('"', from) - from, value);
}

std::string exactly(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The session's start-value file made a plain run's: from start to stop, with a mat result, the
// start values of the given variables replaced by the values given (printed in full).
using StartValues = std::vector<std::pair<std::string, double>>;

MatResult plainRun(const Session& s, const std::string& model, double start, double stop,
                   const StartValues& values = {}) {
  std::string plain = ksv_test::readFile(s.dir().file(model + "_test_init.xml"));
  for (const auto& [name, value] : values) {
    const size_t variable = plain.find("name=\"" + name + "\"");
    EXPECT_NE(variable, std::string::npos) << name;
    if (variable == std::string::npos) continue;
    const std::string head = "start=\"";
    const size_t from = plain.find(head, variable) + head.size();
    plain.replace(from, plain.find('"', from) - from, exactly(value));
  }
  plain = withAttribute(plain, "startTime", exactly(start));
  plain = withAttribute(plain, "stopTime", exactly(stop));
  plain = withAttribute(plain, "outputFormat", "mat");
  ksv_test::writeFile(s.dir().file("plain_init.xml"), plain);
  const ksv_test::ProcessResult reference =
      ksv_test::runProcess(std::string(KSV_BIN_DIR) + "/" + model,
                           {"-f", "plain_init.xml", "-r", "plain.mat"}, {s.dir().path(), {}});
  EXPECT_EQ(reference.exitStatus, 0) << reference.out << reference.err;
  return MatResult(s.dir().file("plain.mat"));
}

// Whether a streamed result equals one of the plain run's rows at its time (an event has two),
// each variable within the relative tolerance.
testing::AssertionResult equalsARow(const MatResult& plain, const Result& r,
                                    const std::vector<std::string>& variables,
                                    double tolerance) {
  const std::vector<int32_t> rows = plain.at(r.time);
  if (rows.empty()) return testing::AssertionFailure() << "no plain row at " << r.time;
  const auto equal = [&](int32_t k) {
    for (const std::string& variable : variables) {
      const double expected = plain.value(variable, k);
      if (!(std::fabs(variableValue(r, variable) - expected) <=
            tolerance * std::fabs(expected) + MatResult::kSameTime))
        return false;
    }
    return true;
  };
  if (std::any_of(rows.begin(), rows.end(), equal)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << r.text << ": the plain run's " << variables[0]
                                     << " there is " << plain.value(variables[0], rows[0]);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ":") + n;
  return text;
}

// Each streamed result equals a row of a plain run of the session's file at the same time,
// whatever the file's stop time: the plain run goes only as far as the comparison. Kinkblend's
// system has two roots from time 0 on, which one a run's first step finds is a matter of
// rounding, and the stream must find the plain run's.
TEST_P(StreamedValues, EqualThePlainRunAtTheSameTimes) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const ReferenceCase& c = GetParam();
  const std::string model = c.model.name;
  Session s(model, editedStartValues(model, c.edits));
  s.setUp("setfilter#3#" + joined(c.variables) + "##end");
  s.answersUntil("done#3#end");
  s.send("start#4#end");
  s.answersUntil("done#4#end");
  const std::vector<Result> streamed = s.resultsUntil(c.horizon);
  s.shutDown("5");

  const MatResult plain = plainRun(s, model, 0.0, c.horizon);
  size_t compared = 0;
  for (const Result& r : streamed) {
    if (isZeroStep(r) || r.time > c.horizon + 1e-9) continue;
    EXPECT_TRUE(equalsARow(plain, r, c.variables, c.tolerance));
    ++compared;
  }
  EXPECT_GE(compared, 2u);
}

// Printed to 6 significant digits; the rounding of the last one and the accuracy of Kinkblend's
// solves take up to a unit of it.
constexpr double kPrinted = 1e-5;
const Edits kSwaybodyEuler = {{kSwaybody.stepSize, "stepSize=\"0.1\""},
                              {"solver=\"dassl\"", "solver=\"euler\""}};

Edits plus(Edits edits, std::pair<std::string, std::string> edit) {
  edits.push_back(std::move(edit));
  return edits;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StreamedValues,
    testing::Values(
        ReferenceCase{"SwaybodyShipped", kSwaybody, {}, {"rev.phi", "rev.w"}, 0.24, 1e-3},
        ReferenceCase{"SwaybodyEulerStop0_1",
                      kSwaybody,
                      plus(kSwaybodyEuler, {kSwaybody.stopTime, "stopTime=\"0.1\""}),
                      {"rev.phi", "rev.w"},
                      2.0,
                      kPrinted},
        ReferenceCase{"SwaybodyEulerStop5", kSwaybody, kSwaybodyEuler, {"rev.phi", "rev.w"}, 2.0,
                      kPrinted},
        ReferenceCase{"SwaybodyEulerStop1e5",
                      kSwaybody,
                      plus(kSwaybodyEuler, {kSwaybody.stopTime, "stopTime=\"1e5\""}),
                      {"rev.phi", "rev.w"},
                      2.0,
                      kPrinted},
        ReferenceCase{"KinkblendShipped", kKinkblend, {}, {"xx", "z", "y", "x"}, 6.0, kPrinted},
        ReferenceCase{"KinkblendStep0_3",
                      kKinkblend,
                      {{kKinkblend.stepSize, "stepSize=\"0.3\""}},
                      {"xx", "z", "y", "x"},
                      6.0,
                      kPrinted},
        ReferenceCase{"KinkblendStep0_04",
                      kKinkblend,
                      {{kKinkblend.stepSize, "stepSize=\"0.04\""}},
                      {"xx"},
                      0.96,
                      kPrinted}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.label; });

// A jump back in a session: the stream up to the pause, the command that jumps (a changetime,
// or a changevalue that refuses its item or changes a parameter), and the stream after it.
struct JumpCase {
  const char* label;
  Model model;
  Edits edits;  // of the shipped start values
  double step;  // the step size they give
  std::vector<std::string> variables;
  double pauseAfter;    // the time of the last result read before the pause
  std::string jump;     // the command, sequence 6, its "#end" left out
  double jumpedTo;      // the time of the step it continues from
  double horizon;       // results read after it
  std::string changed;  // the parameter the jump changes (sent with the variables), or none
  double changedTo;
  // The start values that set each variable in a plain run from the step, in its order.
  std::vector<std::string> startValues;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.label; }

class Jumps : public testing::TestWithParam<JumpCase> {};

// The model's state at a stored step is all of it, the discrete values and their history too:
// with nothing changed, the run after a jump equals what the session sent from that step the
// first time and a plain run; a changed parameter takes effect from the step, as in a plain run
// from there with that value (from time 0 for the zero step, which initializes again).
TEST_P(Jumps, ContinueAsTheRunDidFromTheStoredStep) {
  ksv_test::Watchdog guard(kGuardSeconds);
  const JumpCase& c = GetParam();
  const std::string model = c.model.name;
  Session s(model, editedStartValues(model, c.edits));
  s.setUp("setfilter#3#" + joined(c.variables) + "#" + c.changed + "#end");
  s.answersUntil("done#3#end");
  s.send("start#4#end");
  s.answersUntil("done#4#end");
  std::vector<Result> stream = s.resultsUntil(c.pauseAfter);
  s.send("pause#5#end");
  s.answersUntil("done#5#end");
  s.send(c.jump + "#end");
  const std::vector<std::string> answers = s.answersUntil("done#6#end");
  EXPECT_EQ(answers.size(), c.jump.find("nosuch") != std::string::npos ? 2u : 1u);
  EXPECT_EQ(std::find(answers.begin(), answers.end(), kTimeNotStored), answers.end());
  s.send("start#7#end");
  s.answersUntil("done#7#end");
  // Results under way at the pause may still come first; the horizon lies beyond them.
  while (stream.back().time < c.horizon - 1e-9) {
    const std::vector<Result> more = s.resultsUntil(0.0);
    ASSERT_FALSE(more.empty());
    stream.insert(stream.end(), more.begin(), more.end());
  }
  s.shutDown("8");

  // A result with the changed value came after the jump; the others are the run as it was.
  const auto isChanged = [&](const Result& r) {
    return !c.changed.empty() && parameterValue(r, c.changed) == c.changedTo;
  };
  const MatResult plain = plainRun(s, model, 0.0, c.horizon);
  std::vector<const Result*> changed;
  for (const Result& r : stream) {
    if (isZeroStep(r)) continue;
    if (isChanged(r)) {
      changed.push_back(&r);
      continue;
    }
    EXPECT_TRUE(equalsARow(plain, r, c.variables, kPrinted));
    for (const Result& same : stream) {
      if (std::fabs(same.time - r.time) < 1e-9 && !isChanged(same)) {
        EXPECT_EQ(same.variables, r.variables) << "at " << r.time;
      }
    }
  }
  if (c.changed.empty()) return;
  // From time 0 for the zero step, else from the stored step's values as the plain run has them.
  const bool fromZero = c.jumpedTo < c.step;
  StartValues values;
  if (!fromZero) {
    const std::vector<int32_t> at = plain.at(c.jumpedTo);
    ASSERT_EQ(at.size(), 1u);
    for (size_t i = 0; i < c.variables.size(); ++i)
      values.emplace_back(c.startValues.at(i), plain.value(c.variables[i], at[0]));
  }
  values.emplace_back(c.changed, c.changedTo);
  const MatResult after = plainRun(s, model, fromZero ? 0.0 : c.jumpedTo, c.horizon, values);
  ASSERT_GE(changed.size(), 2u);
  EXPECT_NEAR(changed.front()->time, c.jumpedTo + c.step, 1e-9);
  for (const Result* r : changed) EXPECT_TRUE(equalsARow(after, *r, c.variables, kPrinted));
}

// Kinkblend's x and the unknowns solved with it, with nothing changed.
JumpCase kinkblendJump(const char* label, const char* stepSize, double pauseAfter,
                       std::string jump, double jumpedTo, double horizon) {
  const Edits edits = {{kKinkblend.stepSize, "stepSize=\"" + std::string(stepSize) + "\""}};
  return {label, kKinkblend, edits,   std::strtod(stepSize, nullptr), {"x", "y", "z"}, pauseAfter,
          jump,  jumpedTo,   horizon, "",                             0.0,             {}};
}

// Swaybody with euler every 0.1, its damping damper.d changed from 0.1 to 2. The start
// rotation of the body is the identity: the third component of its angular velocity starts
// rev.w.
JumpCase swaybodyJump(const char* label, double pauseAfter, double jumpedTo, double horizon) {
  const std::string jump = "changevalue#6#" + std::string(jumpedTo == 0.0 ? "2.22045e-13" : "0.3") +
                           "#damper.d=2";
  return {label,      kSwaybody, kSwaybodyEuler, 0.1,  {"rev.phi", "rev.w"},
          pauseAfter, jump,      jumpedTo,       horizon, "damper.d",
          2.0,        {"rev.phi", "body.w_0_start[3]"}};
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Jumps,
    testing::Values(
        // The calculation stands past t = 4, where a became true, when the client pauses.
        kinkblendJump("KinkblendPausedAt2ToTime1", "0.1", 2.0, "changetime#6#1", 1.0, 3.0),
        kinkblendJump("KinkblendPausedAt4_5ToTime3_5", "0.1", 4.5, "changetime#6#3.5", 3.5, 5.5),
        kinkblendJump("KinkblendRefusedValueAtThePausedTime", "0.1", 2.5,
                      "changevalue#6#2.5#nosuch=1", 2.5, 3.5),
        kinkblendJump("KinkblendStep0_3ToTime0_3", "0.3", 1.8, "changetime#6#0.3", 0.3, 3.0),
        kinkblendJump("KinkblendRefusedValueAtTheZeroStep", "0.1", 0.0,
                      "changevalue#6#2.22045e-13#nosuch=1", 0.0, 1.0),
        kinkblendJump("KinkblendStep0_3RefusedValueAtTheZeroStep", "0.3", 0.0,
                      "changevalue#6#2.22045e-13#nosuch=1", 0.0, 1.8),
        swaybodyJump("SwaybodyDampingAtTheZeroStep", 0.0, 0.0, 1.0),
        swaybodyJump("SwaybodyDampingMidRun", 0.6, 0.3, 1.2)),
    [](const testing::TestParamInfo<JumpCase>& info) { return info.param.label; });

TEST(InteractiveSwaybody, ChangedParameterReachesTheParametersBoundToIt) {
  ksv_test::Watchdog guard(kGuardSeconds);
  Session s("Swaybody", editedStartValues("Swaybody", {}));
  s.setUp("setfilter#3#rev.phi#body.I_33:body.I[3,3]#end");
  s.answersUntil("done#3#end");
  s.send("start#4#end");
  s.answersUntil("done#4#end");
  const std::vector<Result> before = s.resultsUntil(0.045);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before.back().text.find("#body.I_33=0.001:body.I[3,3]=0.001#end"), std::string::npos)
      << before.back().text;
  s.send("changevalue#5#0.02#body.I_33=2.5#end");
  s.answersUntil("done#5#end");
  // The first result computed after the change (those sent before it may still come).
  std::vector<Result> after;
  while (after.empty() || after.back().text.find("body.I_33=2.5") == std::string::npos) {
    const std::vector<Result> more = s.resultsUntil(0.0);
    ASSERT_FALSE(more.empty());
    after.insert(after.end(), more.begin(), more.end());
  }
  const auto changed = std::find_if(after.begin(), after.end(), [](const Result& r) {
    return r.text.find("body.I_33=2.5") != std::string::npos;
  });
  EXPECT_NEAR(changed->time, 0.03, 1e-9);
  EXPECT_NE(changed->text.find("#body.I_33=2.5:body.I[3,3]=2.5#end"), std::string::npos)
      << changed->text;
  s.shutDown("6");
}

TEST(InteractiveKinkblend, SolverFailureIsAnsweredAndTheServiceCountsAsStopped) {
  ksv_test::Watchdog guard(kGuardSeconds);
  Session s("Kinkblend", editedStartValues("Kinkblend", {{"solver=\"dassl\"",
                                                          "solver=\"nosuchmethod\""}}));
  const std::string failure =
      "Error: The simulation failed at time 0: Unrecognized solver: nosuchmethod; valid solvers "
      "are dassl,euler,rungekutta,dassl2,inline-euler or inline-rungekutta.";
  s.setUp("start#3#end");
  s.answersUntil(failure);
  s.send("pause#4#end");
  s.answersUntil("done#4#end");
  s.send("stop#5#end");
  s.answersUntil("done#5#end");
  s.send("start#6#end");  // begins again from the start state, and fails again
  s.answersUntil(failure);
  s.shutDown("7");
  std::vector<std::string> answers = s.allAnswers();
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{failure, failure, "done#1#end", "done#2#end",
                                               "done#3#end", "done#4#end", "done#5#end",
                                               "done#6#end", "done#7#end"}));
  EXPECT_TRUE(s.resultsWithin(std::chrono::milliseconds(0)).empty());
  const std::string out = s.program().output();
  EXPECT_NE(out.find("pauseSimulation\tMessage: already paused or stopped\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("stopSimulation\tMessage: already stopped\n"), std::string::npos) << out;
}

TEST(InteractiveKinkblend, FailedIntervalIsAnsweredAfterTheResultsComputedBeforeIt) {
  ksv_test::Watchdog guard(kGuardSeconds);
  // A tolerance the integrator cannot meet once xx has grown: the interval from 0.3 fails.
  const Edits edits = {{"tolerance=\"1e-6\"", "tolerance=\"5e-15\""}};
  Session s("Kinkblend", editedStartValues("Kinkblend", edits));
  s.setUp("setfilter#3#xx##end");
  s.answersUntil("done#3#end");
  const std::string failure = "Error: The simulation failed at time 0.3: Error in Simulation. "
                              "Solver exit with error.";
  constexpr size_t kComputed = 4;  // the zero step and the intervals up to 0.3
  for (const std::string start : {"start#4#end", "start#5#end"}) {
    SCOPED_TRACE(start);
    s.send(start);
    s.answersUntil(failure);
    // Every step up to the failed interval, each start from the start values.
    const std::vector<Result> results = s.resultsUntil(0.3 - 1e-9);
    ASSERT_EQ(results.size(), kComputed);
    for (size_t k = 0; k < results.size(); ++k)
      EXPECT_NEAR(results[k].time, k == 0 ? kZero : k * 0.1, 1e-9) << results[k].text;
  }
  s.shutDown("6");
  std::vector<std::string> answers = s.allAnswers();
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{failure, failure, "done#1#end", "done#2#end",
                                               "done#3#end", "done#4#end", "done#5#end",
                                               "done#6#end"}));
}

}  // namespace
