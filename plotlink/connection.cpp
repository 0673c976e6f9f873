// Connecting to the plot viewer, with the start of the viewer program when nothing listens.
#include "connection.h"

#include <fcntl.h>
#include <spawn.h>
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

/* The log file is made here, exclusively and under a name nobody can predict, so that no
 * file planted in the shared temporary directory is followed or truncated. */
int createViewerLog(const QString& directory) {
  char ticks[64];
  std::snprintf(ticks, sizeof ticks, "%05.4f", static_cast<double>(std::clock()));
  QByteArray name =
      QFile::encodeName(directory) + "/Kestrivaloon-PlotViewer-" + ticks + "-XXXXXX.log";
  return mkostemps(name.data(), static_cast<int>(std::strlen(".log")), O_CLOEXEC);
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
  const int log = createViewerLog(directory);
  if (log < 0) return viewerDidNotStart(program.get(), QString::fromLatin1(std::strerror(errno)));
  pid_t pid = 0;
  const int err = spawnViewer(path.constData(), QFile::encodeName(directory), log, &pid);
  ::close(log);
  if (err) return viewerDidNotStart(program.get(), QString::fromLatin1(std::strerror(err)));

  std::this_thread::sleep_for(kViewerSettle);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) {
    linkMessage(QStringLiteral("\nsimulation runtime: the plot viewer: ") +
                QFile::decodeName(program.get()) +
                QStringLiteral(" doesn't want to start\n\t error: the program ended at once!"));
    return false;
  }
  // The viewer outlives the link and the program; it is never waited for.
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
