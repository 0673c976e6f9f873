// Packet frame and the blocking writes of the viewer link.
#include "packet.h"

#include <QTcpSocket>
#include <cstdio>

// The stream writes into block_, and its version is fixed, so the viewer always reads one layout;
// the constructor already starts the first packet.
Packet::Packet() : out_(&block_, QIODevice::WriteOnly) {
  out_.setVersion(QDataStream::Qt_4_2);
  begin();
}

// Clearing the buffer leaves the device position at the old end, so it seeks back to 0 before
// writing the 4-byte length placeholder.
void Packet::begin() {
  block_.clear();
  out_.device()->seek(0);
  out_ << qint32(0);
}

Packet& Packet::text(const char* s) {
  out_ << QString::fromLatin1(s);
  return *this;
}

// The length excludes the 4-byte field itself: "hold-1.1" as a QString takes 4 + 16 bytes, so a
// block of 24 bytes gets the length 20.
const QByteArray& Packet::finish() {
  out_.device()->seek(0);
  out_ << qint32(block_.size() - 4);
  return block_;
}

// The loop repeats because one wait can return after only part of the buffer has gone out.
bool waitWritten(QTcpSocket& socket) {
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(-1)) return false;
  }
  return true;
}

void sendFlushed(QTcpSocket& socket, const QByteArray& bytes) {
  socket.write(bytes);
  socket.flush();
  waitWritten(socket);
}

// The wait happens only while the socket is still connected, because a disconnect that already
// finished has nothing to wait for.
void disconnectAndWait(QTcpSocket& socket) {
  socket.disconnectFromHost();
  if (socket.state() == QAbstractSocket::ConnectedState) socket.waitForDisconnected(-1);
}

void linkMessage(const QString& text) {
  std::fputs(text.toLatin1().constData(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
