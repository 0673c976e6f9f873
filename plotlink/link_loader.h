/* Loading of the plot link module (the Qt side) into a program on first use. Internal to the
 * link. */
#ifndef PLOTLINK_LINK_LOADER_H
#define PLOTLINK_LINK_LOADER_H

#include "link_table.h"

/* The module's table, loading the module on the first call. Null when it cannot be loaded:
 * the first such call prints why on standard error. */
const PlotLinkTable* loadPlotLink();
/* The table when the module is loaded already, else null; never loads it. */
const PlotLinkTable* loadedPlotLink();

#endif
