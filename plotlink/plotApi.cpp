// Plot API on the data port: Ptolemy plot texts and result files, tables, and the variable
// lists of result files.
#include "plotApi.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "connection.h"
#include "packet.h"
#include "sendData.h"

namespace {

const char* const kPlotIdentifier = "ptolemyDataStream-1.2";
const char* const kShortPlotIdentifier = "ptolemyDataStream";
/* Every column of a plot header is drawn in opaque white. */
const QColor kColumnColour(255, 255, 255, 255);

/* Header fields 1 to 10 of a plot; their meaning beyond the title and labels is the viewer's. */
struct PlotHeader {
  const char* title;
  const char* xLabel;
  const char* yLabel;
  int flag4, flag5, flag6, flag7;
  const char* text8;
  int flag9;
  const char* text10;
};

/* Columns of a plot: "time" first, then one per data set; row r pairs value r of each. */
struct PlotColumns {
  std::vector<QByteArray> names;
  std::vector<std::vector<double>> values;

  /* Rows stop at the shortest column, so no value past a column's end is read. */
  size_t rows() const {
    size_t n = values.front().size();
    for (const auto& column : values) n = std::min(n, column.size());
    return n;
  }
};

/* A number as the viewer's files are read: surrounding blanks ignored, 0 for no number. */
double plotNumber(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : 0.0;
}

/* Reads Ptolemy plot text. The x values come from the first data set with data lines; a data
 * line before any data set puts both its numbers into the time column. */
PlotColumns readPtolemyText(const char* text) {
  PlotColumns columns{{QByteArray("time")}, {{}}};
  bool takeX = true;
  for (const QByteArray& raw : QByteArray(text).split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith("TitleText")) continue;
    const QString lineText = QString::fromLatin1(line);
    if (line.startsWith("DataSet")) {
      if (!columns.values.front().empty()) takeX = false;
      columns.names.push_back(lineText.section(QStringLiteral(": "), -1).toLatin1());
      columns.values.emplace_back();
      continue;
    }
    if (takeX) columns.values.front().push_back(plotNumber(lineText.section(',', 0, 0)));
    columns.values.back().push_back(plotNumber(lineText.section(',', -1)));
  }
  return columns;
}

void buildHeader(Packet& packet, const PlotHeader& h, const std::vector<QByteArray>& names) {
  packet.begin();
  packet.text(h.title).text(h.xLabel).text(h.yLabel);
  packet.out() << qint32(h.flag4) << qint32(h.flag5) << qint32(h.flag6) << qint32(h.flag7);
  packet.text(h.text8);
  packet.out() << qint32(h.flag9);
  packet.text(h.text10);
  packet.out() << qint32(names.size());
  for (const QByteArray& name : names) packet.out() << QString::fromLatin1(name) << kColumnColour;
}

void buildShortHeader(Packet& packet, const char* title, const std::vector<QByteArray>& names) {
  packet.begin();
  packet.text(title);
  packet.out() << qint32(names.size());
  for (const QByteArray& name : names) packet.out() << QString::fromLatin1(name);
}

/* One row: the column count, then each column's name and value(j). */
template <class ValueFn>
void buildRow(Packet& packet, const std::vector<QByteArray>& names, ValueFn value) {
  packet.begin();
  packet.out() << qint32(names.size());
  for (size_t j = 0; j < names.size(); ++j)
    packet.out() << QString::fromLatin1(names[j]) << value(j);
}

void buildIdentifier(Packet& packet, const char* identifier) {
  packet.begin();
  packet.text(identifier);
}

void writeError(int number, const QTcpSocket& socket) {
  linkMessage(QStringLiteral("simulation runtime: error writing to socket %1: ").arg(number) +
              socket.errorString() + QStringLiteral("!"));
}

/* Writes a packet and waits for it; messages number and number + 1 report the failures. */
void sendReported(QTcpSocket& socket, const QByteArray& bytes, int number) {
  if (socket.write(bytes) < 0) writeError(number, socket);
  if (!waitWritten(socket)) writeError(number + 1, socket);
}

/* The suite's working folder: "tmp" under KESTRIVALOONHOME (or "/"), else that directory. */
QString suiteWorkingFolder() {
  const char* home = std::getenv("KESTRIVALOONHOME");
  const QDir homeDir(home ? QFile::decodeName(home) : QStringLiteral("/"));
  const QString tmp = homeDir.filePath(QStringLiteral("tmp"));
  return QDir(tmp).exists() ? tmp : homeDir.path();
}

/* First line of the folder's "currentSimulation" file, without its line end. */
QByteArray currentSimulation(const QString& folder) {
  QFile file(folder + QStringLiteral("/currentSimulation"));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  QByteArray line = file.readLine();
  const qsizetype nul = line.indexOf('\0');
  if (nul >= 0) line.truncate(nul);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

/* The "DataSet: " names of a result file, each after a blank, in file order; nothing when
 * the file is not found. Bytes throughout, so the sizes reported are the sizes written. */
std::optional<QByteArray> dataSetNames(const char* fileName) {
  const QString path = getModelResultsFileName(fileName);
  if (path.isNull()) return std::nullopt;
  QByteArray names;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    while (!file.atEnd()) {
      QByteArray line = file.readLine();
      if (line.endsWith('\n')) line.chop(1);
      if (line.endsWith('\r')) line.chop(1);
      if (line.startsWith("DataSet: ")) names += line.mid(8);
    }
  }
  return names;
}

}  // namespace

bool plt(const char* variable, const char* model, const char* title, const char* xLabel,
         const char* yLabel, bool flag4, bool flag5, bool flag6, bool flag7, const char* text8,
         bool flag9, const char* text10) {
  const QString folder = suiteWorkingFolder();
  const QByteArray modelName = model && *model ? QByteArray(model) : currentSimulation(folder);
  const QByteArray wanted(variable ? variable : "");

  QByteArray text = "#Ptolemy Plot generated by Kestrivaloon\nTitleText: Plot by Kestrivaloon\n";
  text += "DataSet: " + wanted + "\n";
  QFile file(folder + QStringLiteral("/") + QFile::decodeName(modelName) +
             QStringLiteral("_res.plt"));
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray dataSet;
    while (!file.atEnd()) {
      QByteArray line = file.readLine().trimmed();
      const qsizetype nul = line.indexOf('\0');
      if (nul >= 0) line.truncate(nul);
      if (line.isEmpty() || line.startsWith('#') || line.startsWith("TitleText:") ||
          line.startsWith("XLabel:") || line.startsWith("YLabel:"))
        continue;
      const QString lineText = QString::fromLatin1(line);
      if (line.startsWith("DataSet:")) {
        dataSet = lineText.section(QStringLiteral(": "), 1, 1).toLatin1();
      } else if (dataSet == wanted) {
        text += QByteArray::number(plotNumber(lineText.section(',', 0, 0)), 'g', 15) + "," +
                QByteArray::number(plotNumber(lineText.section(',', 1, 1)), 'g', 15) + "\n";
      }
    }
  }
  emulateStreamData(text.constData(), title, xLabel, yLabel, text8, flag4, flag5, flag6, flag7,
                    flag9, text10);
  return true;
}

extern "C" {

bool pltTable(const double* table, unsigned rows, unsigned columns) {
  if (!Static::connect(false)) return false;
  QTcpSocket& socket = *Static::socket1;
  std::vector<QByteArray> names;
  for (unsigned j = 0; j < columns; ++j) names.push_back(QByteArray::number(j + 1));

  Packet packet;
  buildIdentifier(packet, kPlotIdentifier);
  sendFlushed(socket, packet.finish());
  buildHeader(packet, {"title", "xLabel", "yLabel", 1, 1, 0, 0, "linear", 1, "0.0,0.0,0.0,0.0"},
              names);
  sendFlushed(socket, packet.finish());
  for (size_t r = 0; r < rows; ++r) {
    buildRow(packet, names, [&](size_t j) { return table[r * columns + j]; });
    sendFlushed(socket, packet.finish());
  }
  socket.flush();
  waitWritten(socket);
  disconnectAndWait(socket);
  return true;
}

void emulateStreamData(const char* text, const char* title, const char* xLabel, const char* yLabel,
                       const char* text8, int flag4, int flag5, int flag6, int flag7, int flag9,
                       const char* text10) {
  Connection connection;
  std::unique_ptr<QTcpSocket> socket(connection.newConnection(false));
  if (!socket) {
    std::unique_ptr<char, decltype(&std::free)> program(Connection::getExternalViewerFileName(),
                                                        &std::free);
    linkMessage(
        QStringLiteral("simulation runtime: error, could not connect to Plot Viewer socket!"));
    linkMessage(QStringLiteral("simulation runtime: please try to run the Plot Viewer manually: ") +
                QFile::decodeName(program.get()));
    return;
  }
  const PlotColumns columns = readPtolemyText(text);
  Packet packet;
  if (!socket->isValid())
    linkMessage(QStringLiteral("simulation runtime: Socket doesn't appear to be valid: ") +
                socket->errorString() + QStringLiteral("!"));
  buildIdentifier(packet, kPlotIdentifier);
  sendReported(*socket, packet.finish(), 1);
  buildHeader(packet, {title, xLabel, yLabel, flag4, flag5, flag6, flag7, text8, flag9, text10},
              columns.names);
  sendReported(*socket, packet.finish(), 3);
  for (size_t r = 0, n = columns.rows(); r < n; ++r) {
    buildRow(packet, columns.names, [&](size_t j) { return columns.values[j][r]; });
    sendReported(*socket, packet.finish(), 5);
  }
  disconnectAndWait(*socket);
}

void emulateStreamData2(const char* title, const char* text) {
  Connection connection;
  std::unique_ptr<QTcpSocket> socket(connection.newConnection(false));
  if (!socket) return;
  const PlotColumns columns = readPtolemyText(text);
  Packet packet;
  buildIdentifier(packet, kShortPlotIdentifier);
  sendFlushed(*socket, packet.finish());
  buildShortHeader(packet, title, columns.names);
  sendFlushed(*socket, packet.finish());
  for (size_t r = 0, n = columns.rows(); r < n; ++r) {
    buildRow(packet, columns.names, [&](size_t j) { return columns.values[j][r]; });
    sendFlushed(*socket, packet.finish());
  }
  socket->flush();
  waitWritten(*socket);
  disconnectAndWait(*socket);
}

bool getVariableList(const char* fileName, char* list) {
  const std::optional<QByteArray> names = dataSetNames(fileName);
  if (!names) return false;
  const QByteArray trimmed = names->trimmed();
  std::memcpy(list, trimmed.constData(), trimmed.size());
  list[trimmed.size()] = '\0';
  return true;
}

int getVariableListSize(const char* fileName) {
  const std::optional<QByteArray> names = dataSetNames(fileName);
  if (!names) return 0;
  // Every name follows a blank, so this covers the trimmed list and its NUL; a file without
  // data sets still gets its one NUL byte.
  return names->isEmpty() ? 1 : static_cast<int>(names->size());
}

}  // extern "C"
