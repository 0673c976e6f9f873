/* The variable filter of the start-value file. */
#ifndef OUTPUT_FILTER_H
#define OUTPUT_FILTER_H

#include <string>

#include "simulation_runtime.h"

/* Marks each variable whose whole name the extended regular expression does not match as not
 * written; a first state named "$dummy" and its derivative are always hidden. A pattern that
 * does not compile is reported and leaves every variable written. */
void initializeOutputFilter(DATA* data, std::string variableFilter);

#endif
