// The programs started with -interactive, steered by a scripted controlling client that
// listens on its own reply and result ports: a whole session, a thousand commands in a few
// packets, a client that goes away, messages past the framing cap, a receive that ends inside
// an attribute, a flood to a reply receiver that never reads, and a shutdown right after the
// set-up.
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
#include <cmath>
#include <functional>
#include <memory>
#include <cstdlib>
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
constexpr double kZero = 2.220446049250313e-13;

// The service's receive size, and the length of a well-formed filter past the framing cap.
constexpr size_t kReceiveBytes = 1024;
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

int freePort() {
  int port = 0;
  listenLocal(port);
  return port;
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
    const int commandPort = freePort();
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
        r.variables = text.substr(variablesAt, text.find('#', variablesAt) - variablesAt);
      }
      EXPECT_FALSE(std::isnan(r.time)) << text;
      results.push_back(r);
    }
    return results;
  }

  ksv_test::TempDir dir_;
  int replyPort_ = 0, resultPort_ = 0;
  Fd replyListener_, resultListener_;
  std::unique_ptr<Program> program_;
  Fd command_, replies_, results_;
  std::string replyText_, resultText_;
  std::vector<std::string> allAnswers_;
};

// A Kinkblend session from a start-value file with stop 1, step 0.1, euler and xx = 0.
class KinkblendSession : public Session {
 public:
  KinkblendSession() : Session("Kinkblend", writeStartValues) {}

 private:
  static std::vector<std::string> writeStartValues(const ksv_test::TempDir& dir) {
    std::string text = ksv_test::readFile(std::string(KSV_BIN_DIR) + "/Kinkblend_init.xml");
    for (auto [from, to] : {std::pair<std::string, std::string>{"stopTime=\"5\"", "stopTime=\"1\""},
                            {"solver=\"dassl\"", "solver=\"euler\""}}) {
      const size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    EXPECT_NE(text.find("stepSize=\"0.1\""), std::string::npos);
    ksv_test::writeFile(dir.file("Kinkblend_test_init.xml"), text);
    return {"-f", "Kinkblend_test_init.xml"};
  }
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
  EXPECT_EQ(s.program().exitStatus(10s), kInteractiveStatus);
  EXPECT_NE(s.program().output().find("simulation finished!\n"), std::string::npos);
}

TEST(InteractiveKinkblend, MessagesPastTheCapAreDroppedWholeAndTheNextIsAnswered) {
  ksv_test::Watchdog guard(kGuardSeconds);
  KinkblendSession s;
  s.setUp();
  s.answersUntil("done#2#end");
  s.send(std::string(100 * 1024, 'A'));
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
  Session s("Forkterm", [](const ksv_test::TempDir&) {
    return std::vector<std::string>{"-f", std::string(KSV_BIN_DIR) + "/Forkterm_init.xml"};
  });
  s.setUp("shutdown#3#end");
  EXPECT_EQ(s.answersUntil("done#3#end"),
            (std::vector<std::string>{"done#1#end", "done#2#end", "done#3#end"}));
  EXPECT_EQ(s.program().exitStatus(), kInteractiveStatus);
  const std::string out = s.program().output();
  EXPECT_EQ(out.rfind("userPort\nstartInteractiveSimulation: 20110520_1120\n", 0), 0u) << out;
  EXPECT_NE(out.find("Message send: done#3#end\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 21), "simulation finished!\n") << out;
}

}  // namespace
