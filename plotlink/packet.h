/* Packet frame of the viewer link (big-endian length, then a version-8 data stream payload)
 * and the blocking socket writes every sender of the link shares. Internal to the link. */
#ifndef PLOTLINK_PACKET_H
#define PLOTLINK_PACKET_H

#include <QByteArray>
#include <QDataStream>
#include <QString>

class QTcpSocket;

/* One packet under construction; reusable: begin() starts the next one. */
class Packet {
 public:
  Packet();
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  /* Empties the buffer and writes the length placeholder. */
  void begin();
  QDataStream& out() { return out_; }
  /* Writes a text as Latin-1; a null pointer is the stream's null string. */
  Packet& text(const char* s);
  /* Patches the length in and returns the whole packet. */
  const QByteArray& finish();

 private:
  QByteArray block_;
  QDataStream out_;
};

/* Waits, without a time-out, while bytes remain to be written. False when a wait fails. */
bool waitWritten(QTcpSocket& socket);
/* One write of the whole packet, a flush and the wait; failures are not reported. */
void sendFlushed(QTcpSocket& socket, const QByteArray& bytes);
/* Disconnects and, while the socket still reports itself connected, waits for it. */
void disconnectAndWait(QTcpSocket& socket);

/* Writes a message of the link and an end of line to standard error, flushed. */
void linkMessage(const QString& text);

#endif
