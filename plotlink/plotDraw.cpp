// Plot API on the drawing port: hold and the shape commands, and the colours they carry.
#include <QColor>
#include <QString>
#include <QTcpSocket>
#include <memory>

#include "packet.h"
#include "plotApi.h"
#include "sendData.h"

namespace {

struct NamedColour {
  const char* name;
  Qt::GlobalColor colour;
};

// Lookup is a linear scan over lowercase names, so a spelling outside this table, such as "dark
// red", falls through to black.
constexpr NamedColour kColourNames[] = {
    {"white", Qt::white},       {"black", Qt::black},           {"red", Qt::red},
    {"darkred", Qt::darkRed},   {"green", Qt::green},           {"darkgreen", Qt::darkGreen},
    {"blue", Qt::blue},         {"darkblue", Qt::darkBlue},     {"cyan", Qt::cyan},
    {"darkcyan", Qt::darkCyan}, {"magenta", Qt::magenta},       {"darkmagenta", Qt::darkMagenta},
    {"yellow", Qt::yellow},     {"darkyellow", Qt::darkYellow}, {"gray", Qt::gray},
    {"darkgray", Qt::darkGray}, {"lightgray", Qt::lightGray},   {"transparent", Qt::transparent},
};

// Values up to 0 become 0 and values above 254 become 255, so -5 gives 0, 128 stays 128 and 300
// gives 255.
int colourComponent(int value) {
  if (value <= 0) return 0;
  return value > 254 ? 255 : value;
}

/* Sends one command on the drawing socket; without a viewer nothing is sent. */
void sendDrawing(Packet& packet) { sendFlushed(*Static::socket2, packet.finish()); }

// Every shape command shares one layout: its identifier, the four coordinates as doubles, then the
// two colours. It answers true even when the drawing socket could not be opened.
bool shape(const char* identifier, double x1, double y1, double x2, double y2, const char* name1,
           int red1, int green1, int blue1, const char* name2, int red2, int green2, int blue2) {
  if (!Static::connect(true)) return true;
  Packet packet;
  packet.text(identifier);
  packet.out() << x1 << y1 << x2 << y2;
  // The temporary owner deletes the new colour at the end of the statement, after the colour has
  // been streamed.
  packet.out() << *std::unique_ptr<QColor>(getColor(name1, red1, green1, blue1));
  packet.out() << *std::unique_ptr<QColor>(getColor(name2, red2, green2, blue2));
  sendDrawing(packet);
  return true;
}

}  // namespace

// The name is lowercased before the comparison, so "DarkRed" matches "darkred". A missing or
// unknown name matches no entry.
QColor* stringToColor(const char* name) {
  const QString lower = QString::fromLatin1(name).toLower();
  for (const NamedColour& entry : kColourNames)
    if (lower == QLatin1String(entry.name)) return new QColor(entry.colour);
  return new QColor(Qt::black);
}

QColor* getColor(const char* name, int red, int green, int blue) {
  // Only all three components at -1 select the name. With (-1, -1, 0) the components are used, and
  // each clamps to 0, which gives opaque black.
  if (red == -1 && green == -1 && blue == -1) return stringToColor(name);
  return new QColor(colourComponent(red), colourComponent(green), colourComponent(blue), 255);
}

extern "C" {

// No begin() is needed here because the constructor already started the packet; the identifier is
// followed by the value as a 32-bit integer.
bool hold(int value) {
  if (!Static::connect(true)) return true;
  Packet packet;
  packet.text("hold-1.1");
  packet.out() << qint32(value);
  sendDrawing(packet);
  return true;
}

bool line(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2) {
  return shape("drawLine-1.1", x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2,
               blue2);
}

bool rect(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2) {
  return shape("drawRect-1.1", x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2,
               blue2);
}

bool ellipse(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
             int blue1, const char* name2, int red2, int green2, int blue2) {
  return shape("drawEllipse-1.1", x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2,
               blue2);
}

}  // extern "C"
