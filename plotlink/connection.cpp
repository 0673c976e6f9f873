// Connecting to the plot viewer, with the start of the viewer program when nothing listens.
#include "connection.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "packet.h"
#include "sendData.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectWaitMs = 5000;
/* The table socket gives a viewer that is already up less time before it starts one. */
constexpr int kTableFirstWaitMs = 500;
constexpr int kRetryAttempts = 101;
/* Refused loopback connects fail at once, so a viewer that is still starting is given time
 * between attempts; the deadline bounds attempts that neither connect nor get refused. */
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kRetryDeadline = std::chrono::seconds(60);
/* Time a freshly started viewer gets before it is looked at. */
constexpr auto kViewerSettle = std::chrono::milliseconds(2);

bool connectOnce(QTcpSocket& socket, int port, int waitMs) {
  socket.abort();
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port), QIODevice::ReadWrite);
  return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(waitMs);
}

/* Up to kRetryAttempts connects within kRetryDeadline; port() is read at every attempt and
 * failed(socket) runs after each failed one. True when connected. */
template <class PortFn, class FailFn>
bool retryConnect(QTcpSocket& socket, PortFn port, FailFn failed) {
  const auto deadline = Clock::now() + kRetryDeadline;
  for (int attempt = 0; attempt < kRetryAttempts; ++attempt) {
    if (attempt > 0) {
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(kRetryPause);
    }
    if (connectOnce(socket, port(), kConnectWaitMs)) return true;
    failed(socket);
  }
  return false;
}

bool viewerDidNotStart(const char* program, const QString& error) {
  linkMessage(QStringLiteral("simulation runtime: the plot viewer could not start: ") +
              QFile::decodeName(program) + QStringLiteral("\n\t error: ") + error +
              QStringLiteral("!"));
  return false;
}

/* A viewer's log file, known by its path and its identity on disk. */
struct ViewerLog {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

/* Removes the log when it is still the file that was made and nothing was written to it. */
void removeIfEmpty(const ViewerLog& log) {
  struct stat st {};
  if (::lstat(log.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == log.device &&
      st.st_ino == log.inode && st.st_size == 0)
    ::unlink(log.path.c_str());
}

/* Whether the child has ended (it is reaped then); one that was reaped elsewhere has too. */
bool ended(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

/* The logs of the viewers this program started. A viewer writes to its log for as long as it
 * runs, so when the program ends the empty logs of the viewers that have ended are removed
 * and those of the viewers still running are kept. */
class StartedViewerLogs {
 public:
  ~StartedViewerLogs() {
    for (const auto& [pid, log] : logs_)
      if (ended(pid)) removeIfEmpty(log);
  }
  void add(pid_t pid, ViewerLog log) { logs_.emplace_back(pid, std::move(log)); }

 private:
  std::vector<std::pair<pid_t, ViewerLog>> logs_;
};

StartedViewerLogs& startedViewerLogs() {
  static StartedViewerLogs logs;
  return logs;
}

/* The log file is made here, exclusively and under a name nobody can predict, so that no
 * file planted in the shared temporary directory is followed or truncated. Returns the open
 * file, or -1 with errno set. */
int createViewerLog(const QString& directory, ViewerLog& log) {
  char ticks[64];
  std::snprintf(ticks, sizeof ticks, "%05.4f", static_cast<double>(std::clock()));
  QByteArray name =
      QFile::encodeName(directory) + "/Kestrivaloon-PlotViewer-" + ticks + "-XXXXXX.log";
  const int fd = mkostemps(name.data(), static_cast<int>(std::strlen(".log")), O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return fd;
  log = {name.toStdString(), st.st_dev, st.st_ino};
  return fd;
}

/* Runs program with no arguments in directory, standard input from /dev/null and standard
 * output and error into log. Returns 0 and the process id, or the error number. */
int spawnViewer(const char* program, const QByteArray& directory, int log, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (int err = posix_spawn_file_actions_init(&actions)) return err;
  int err = posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
  if (!err) err = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, log, 1);
  if (!err) err = posix_spawn_file_actions_adddup2(&actions, log, 2);
  if (!err) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    err = posix_spawnp(pid, program, &actions, nullptr, argv, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

}  // namespace

char* Connection::getExternalViewerFileName() {
  std::string path;
  if (const char* home = std::getenv("KESTRIVALOONHOME")) {
    path = home;
    path += "/bin/";
  }
  path += "DryscaWindow";
  return strdup(path.c_str());
}

bool Connection::startExternalViewer() {
  std::unique_ptr<char, decltype(&std::free)> program(getExternalViewerFileName(), &std::free);
  if (!program)
    return viewerDidNotStart("DryscaWindow", QString::fromLatin1(std::strerror(ENOMEM)));
  // The viewer runs in the temporary directory: a relative path must still name the same file.
  QByteArray path(program.get());
  if (path.contains('/') && !path.startsWith('/'))
    path = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absoluteFilePath());

  const QString directory = QDir::tempPath();
  ViewerLog log;
  const int logFile = createViewerLog(directory, log);
  if (logFile < 0)
    return viewerDidNotStart(program.get(), QString::fromLatin1(std::strerror(errno)));
  pid_t pid = 0;
  const int err = spawnViewer(path.constData(), QFile::encodeName(directory), logFile, &pid);
  ::close(logFile);
  if (err) {
    removeIfEmpty(log);
    return viewerDidNotStart(program.get(), QString::fromLatin1(std::strerror(err)));
  }

  std::this_thread::sleep_for(kViewerSettle);
  if (ended(pid)) {
    // What a viewer that ended at once wrote tells why; an empty log tells nothing.
    removeIfEmpty(log);
    linkMessage(QStringLiteral("\nsimulation runtime: the plot viewer: ") +
                QFile::decodeName(program.get()) +
                QStringLiteral(" doesn't want to start\n\t error: the program ended at once!"));
    return false;
  }
  // The viewer outlives the link and the program; it is never waited for.
  startedViewerLogs().add(pid, std::move(log));
  return true;
}

namespace {

/* One connect to firstPort; when nothing listens there, the viewer is started and the connects
 * are retried as retryConnect does. True when connected. */
template <class PortFn, class FailFn>
bool connectStartingViewer(QTcpSocket& socket, int firstPort, int firstWaitMs, PortFn retryPort,
                           FailFn failed) {
  if (connectOnce(socket, firstPort, firstWaitMs)) return true;
  if (!Connection::startExternalViewer()) return false;
  return retryConnect(socket, retryPort, failed);
}

}  // namespace

QTcpSocket* Connection::newConnection(bool drawing) {
  auto socket = std::make_unique<QTcpSocket>();
  socket_ = socket.get();
  const int port = drawing ? kViewerDrawingPort : kViewerDataPort;
  const bool connected = connectStartingViewer(
      *socket, Static::port1, kConnectWaitMs, [port] { return port; },
      [](QTcpSocket& s) {
        linkMessage(QStringLiteral("Could not connect to socket because: ") + s.errorString());
      });
  if (!connected) {
    socket->abort();
    socket_ = nullptr;
    return nullptr;
  }
  return socket.release();
}

bool Static::connect(bool drawing) {
  QTcpSocket*& socket = drawing ? socket2 : socket1;
  if (!socket) socket = new QTcpSocket();
  if (socket->state() != QAbstractSocket::UnconnectedState) return true;
  const auto port = [drawing] { return drawing ? port2 : port1; };
  return connectStartingViewer(*socket, port(), drawing ? kConnectWaitMs : kTableFirstWaitMs,
                               port, [](QTcpSocket&) {});
}

QString getModelResultsFileName(const char* fileName) {
  const QString name = QFile::decodeName(fileName);
  const QString inWorkingDir = QDir::currentPath() + QStringLiteral("/") + name;
  if (QFile::exists(inWorkingDir)) return inWorkingDir;
  const char* home = std::getenv("KESTRIVALOONHOME");
  const QString inSuiteTmp = QDir(home ? QFile::decodeName(home) : QStringLiteral("/")).path() +
                             QStringLiteral("/tmp/") + name;
  if (QFile::exists(inSuiteTmp)) return inSuiteTmp;
  return QString();
}
