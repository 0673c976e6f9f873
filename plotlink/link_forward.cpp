// The plot link as the programs see it: each call goes to the Qt module, which is loaded on
// the first call that needs a viewer. Without the module the calls answer as without a viewer.
#include "link_loader.h"

extern "C" {

// The module is loaded here, not merely looked up, because the port is kept in the module's state,
// where initSendData and the other data-port senders read it.
void setDataPort(int port) {
  if (const PlotLinkTable* link = loadPlotLink()) link->setDataPort(port);
}

// This call loads the module because it opens the data stream that sendPacket and closeSendData
// later use.
void initSendData(int n, const ksv_varInfo** names) {
  if (const PlotLinkTable* link = loadPlotLink()) link->initSendData(n, names);
}

/* Only a stream that initSendData opened has anything to send or close. */
void sendPacket(const char* text) {
  if (const PlotLinkTable* link = loadedPlotLink()) link->sendPacket(text);
}

void closeSendData(void) {
  if (const PlotLinkTable* link = loadedPlotLink()) link->closeSendData();
}

// Without the module the answer is false, the same as when the module's pltTable cannot reach a
// viewer.
bool pltTable(const double* table, unsigned rows, unsigned columns) {
  const PlotLinkTable* link = loadPlotLink();
  return link && link->pltTable(table, rows, columns);
}

void emulateStreamData(const char* text, const char* title, const char* xLabel, const char* yLabel,
                       const char* text8, int flag4, int flag5, int flag6, int flag7, int flag9,
                       const char* text10) {
  if (const PlotLinkTable* link = loadPlotLink())
    link->emulateStreamData(text, title, xLabel, yLabel, text8, flag4, flag5, flag6, flag7, flag9,
                            text10);
}

void emulateStreamData2(const char* title, const char* text) {
  if (const PlotLinkTable* link = loadPlotLink()) link->emulateStreamData2(title, text);
}

bool getVariableList(const char* fileName, char* list) {
  const PlotLinkTable* link = loadPlotLink();
  return link && link->getVariableList(fileName, list);
}

// Without the module the size is 0, the same as for a file that is not found, so a caller reserves
// nothing and then gets false from getVariableList.
int getVariableListSize(const char* fileName) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->getVariableListSize(fileName) : 0;
}

// Without the module the drawing commands answer true, as they do when the module reaches no
// viewer.
bool hold(int value) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->hold(value) : true;
}

bool line(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->line(x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2, blue2)
              : true;
}

bool rect(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
          int blue1, const char* name2, int red2, int green2, int blue2) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->rect(x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2, blue2)
              : true;
}

bool ellipse(double x1, double y1, double x2, double y2, const char* name1, int red1, int green1,
             int blue1, const char* name2, int red2, int green2, int blue2) {
  const PlotLinkTable* link = loadPlotLink();
  return link
             ? link->ellipse(x1, y1, x2, y2, name1, red1, green1, blue1, name2, red2, green2, blue2)
             : true;
}

}  // extern "C"

// plt has C++ linkage like its declaration, and it answers true without the module because the
// module's plt always returns true.
bool plt(const char* variable, const char* model, const char* title, const char* xLabel,
         const char* yLabel, bool flag4, bool flag5, bool flag6, bool flag7, const char* text8,
         bool flag9, const char* text10) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->plt(variable, model, title, xLabel, yLabel, flag4, flag5, flag6, flag7,
                          text8, flag9, text10)
              : true;
}

// Unlike the module, which returns a new colour for any name, this returns null when the module
// cannot be loaded, so callers must check before use.
QColor* stringToColor(const char* name) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->stringToColor(name) : nullptr;
}

QColor* getColor(const char* name, int red, int green, int blue) {
  const PlotLinkTable* link = loadPlotLink();
  return link ? link->getColor(name, red, green, blue) : nullptr;
}
