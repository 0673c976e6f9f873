// The link's process-wide state and the simulation data stream: identifier, column names, then
// one packet per result row.
#include "sendData.h"

#include <QTcpSocket>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "connection.h"
#include "packet.h"

int Static::port1 = kViewerDataPort;
int Static::port2 = kViewerDrawingPort;
QTcpSocket* Static::socket1 = nullptr;
QTcpSocket* Static::socket2 = nullptr;
QTcpSocket* Static::socket = nullptr;
Packet* Static::packet = nullptr;
Connection* Static::c = nullptr;

namespace {

bool isSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

const char* skipSpace(const char* pos, const char* end) {
  while (pos != end && isSpace(*pos)) ++pos;
  return pos;
}

/* Appends the name and value pairs of a row text. Values are read like formatted input reads
 * a double, except that nan and inf pass through; a value that is no number is sent as 0.0
 * and ends the row; a last name without a value is dropped. */
void appendRowPairs(Packet& packet, const char* text) {
  if (!text) return;
  const char* end = text + std::strlen(text);
  const char* pos = skipSpace(text, end);
  while (pos != end) {
    const char* nameEnd = pos;
    while (nameEnd != end && !isSpace(*nameEnd)) ++nameEnd;
    const QByteArray name(pos, nameEnd - pos);
    pos = skipSpace(nameEnd, end);
    if (pos == end) break;
    double value = 0.0;
    const auto [next, ec] = std::from_chars(pos, end, value);
    if (ec != std::errc()) value = 0.0;
    packet.out() << QString::fromLatin1(name) << value;
    if (ec != std::errc()) break;
    pos = skipSpace(next, end);
  }
}

/* The port named by sendDataPort; 0 for a text that is not a decimal number. */
int portFromEnvironment(const char* text) {
  bool ok = false;
  const int port = QByteArray(text).toInt(&ok, 10);
  return ok ? port : 0;
}

void releaseStream() {
  delete Static::socket;
  delete Static::packet;
  delete Static::c;
  Static::socket = nullptr;
  Static::packet = nullptr;
  Static::c = nullptr;
}

}  // namespace

extern "C" {

void setDataPort(int port) { Static::port1 = port; }

void initSendData(int n, const ksv_varInfo** names) {
  const char* port = std::getenv("sendDataPort");
  if (port && *port) Static::port1 = portFromEnvironment(port);
  releaseStream();
  Static::packet = new Packet();
  Static::c = new Connection();
  Static::socket = Static::c->newConnection(false);
  if (!Static::socket) {
    linkMessage(QStringLiteral("simulation runtime: error, could not open socket to plotter!"));
    return;
  }
  Packet& packet = *Static::packet;
  packet.begin();
  packet.text("simulationDataStream-1.2");
  sendFlushed(*Static::socket, packet.finish());

  packet.begin();
  const int count = n > 0 ? n : 0;
  packet.out() << qint32(count);
  for (int i = 0; i < count; ++i) packet.text(names[i]->name);
  sendFlushed(*Static::socket, packet.finish());
}

void sendPacket(const char* text) {
  if (!Static::socket) return;
  Packet& packet = *Static::packet;
  packet.begin();
  appendRowPairs(packet, text);
  Static::socket->write(packet.finish());
  waitWritten(*Static::socket);
}

void closeSendData(void) {
  if (Static::socket) {
    Static::socket->flush();
    waitWritten(*Static::socket);
    disconnectAndWait(*Static::socket);
  }
  releaseStream();
}

}  // extern "C"
