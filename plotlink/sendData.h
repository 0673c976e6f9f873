/* Plot viewer link: its process-wide state and the simulation data stream that streams result
 * rows to the plot viewer over local TCP. No Qt header is needed to use it. */
#ifndef SENDDATA_H
#define SENDDATA_H

#include "ksv_types.h"

class QTcpSocket;
class Connection;
class Packet;

/* Process-wide state of the link; used from one thread at a time. */
class Static {
 public:
  /* Data port (simulation stream, tables); only its low 16 bits are used. */
  static int port1;
  /* Drawing port; nothing changes it. */
  static int port2;
  /* Table and drawing sockets: made on first use, kept for the run, reconnected on demand. */
  static QTcpSocket* socket1;
  static QTcpSocket* socket2;
  /* The simulation stream: its socket (none when no viewer was reached), its packet buffer and
   * the connection that made the socket. All none while the stream is closed. */
  static QTcpSocket* socket;
  static Packet* packet;
  static Connection* c;
  /* Whether the simulation stream is on; the plt result writer sets it directly. */
  static bool enabled_;

  static bool enabled() { return enabled_; }
  /* Makes sure the drawing socket (drawing true) or the table socket is connected, starting
   * the viewer when nothing listens. True when the socket is usable. */
  static bool connect(bool drawing);
};

extern "C" {

void enableSendData(int enable);
void setDataPort(int port);
/* Sleeps for the given time; always true. */
bool pltWait(unsigned long milliseconds);

/* Opens the stream and announces the n column names (only `name` of each record is read; the
 * list is not kept). Without a viewer it prints its message and leaves the stream without a
 * socket; the next two calls are then no-ops. */
void initSendData(int n, const ksv_varInfo** names);
/* Sends one row: whitespace-separated name and value tokens. */
void sendPacket(const char* text);
/* Sends what is pending, closes the connection and releases the stream. */
void closeSendData(void);

} /* extern "C" */

#endif
