/* Connections to the plot viewer and the start of the viewer program. Internal to the link. */
#ifndef PLOTLINK_CONNECTION_H
#define PLOTLINK_CONNECTION_H

#include <QString>

class QTcpSocket;

/* Ports a viewer that the link has just started listens on. */
constexpr int kViewerDataPort = 7778;
constexpr int kViewerDrawingPort = 7779;

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /* A new socket connected to the data port, starting the viewer when nothing listens there;
   * none when no connection could be made. The caller owns the socket. After a viewer start
   * the retries go to the viewer's own port (drawing or data), not to the data port. */
  QTcpSocket* newConnection(bool drawing);

  /* Starts the viewer with its output in a new log file of the temporary directory.
   * True when it runs; otherwise its message is printed. */
  static bool startExternalViewer();
  /* "$KESTRIVALOONHOME/bin/DryscaWindow", or the bare name to be found on PATH; the caller
   * releases it with free(). */
  static char* getExternalViewerFileName();

 private:
  QTcpSocket* socket_ = nullptr;
};

/* The result file in the working directory, else under "$KESTRIVALOONHOME/tmp"; a null
 * string when neither exists. */
QString getModelResultsFileName(const char* fileName);

#endif
