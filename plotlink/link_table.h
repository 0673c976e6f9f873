/* The table of the plot link's functions that the Qt module hands to the programs, which load
 * the module only when a run talks to a viewer. Internal to the link. */
#ifndef PLOTLINK_LINK_TABLE_H
#define PLOTLINK_LINK_TABLE_H

#include "plotApi.h"
#include "sendData.h"

/* Raised whenever a member is added, removed or changes its type. */
constexpr int kPlotLinkTableVersion = 1;
/* The module's one exported symbol: a function without arguments returning the table. */
constexpr const char* kPlotLinkEntry = "ksv_plotlink_table";

struct PlotLinkTable {
  int version;
  decltype(&::setDataPort) setDataPort;
  decltype(&::initSendData) initSendData;
  decltype(&::sendPacket) sendPacket;
  decltype(&::closeSendData) closeSendData;
  decltype(&::plt) plt;
  decltype(&::stringToColor) stringToColor;
  decltype(&::getColor) getColor;
  decltype(&::pltTable) pltTable;
  decltype(&::emulateStreamData) emulateStreamData;
  decltype(&::emulateStreamData2) emulateStreamData2;
  decltype(&::getVariableList) getVariableList;
  decltype(&::getVariableListSize) getVariableListSize;
  decltype(&::hold) hold;
  decltype(&::line) line;
  decltype(&::rect) rect;
  decltype(&::ellipse) ellipse;
};

using PlotLinkEntry = const PlotLinkTable* (*)();

#endif
