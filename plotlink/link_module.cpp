// The entry of the plot link module: the table of the Qt side's functions.
#include "link_table.h"

extern "C" __attribute__((visibility("default"))) const PlotLinkTable* ksv_plotlink_table() {
  static const PlotLinkTable table = {
      kPlotLinkTableVersion, setDataPort,        initSendData,       sendPacket,
      closeSendData,         plt,                stringToColor,      getColor,
      pltTable,              emulateStreamData,  emulateStreamData2, getVariableList,
      getVariableListSize,   hold,               line,               rect,
      ellipse,
  };
  return &table;
}
