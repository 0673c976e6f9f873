/* The transfer filter of the command setfilter: which variables and parameters each result
 * message carries. The filter only grows; it is written under the names lock, which the
 * transfer thread holds while it reads it. */
#ifndef KSV_TYR_TRANSFER_FILTER_H
#define KSV_TYR_TRANSFER_FILTER_H

#include <string>

#include "tyr_SharedState.h"

/* The attribute of setfilter: a variables list, "#" and a parameters list (without "#" the
 * whole attribute is the parameters list), names separated by ":". One command is applied
 * whole under the lock. */
void setFilterForTransfer(std::string attribute);
void parseNameTypes(std::string text);
/* Each name of the ":"-separated list with type 'v' (variable) or 'p' (parameter). */
void parseNames(sdNamesForTransfer* filter, char type, std::string list);
/* Selects the first state, else algebraic ('v'), or the first parameter ('p') of that name
 * whose slot is still empty; a name that matches nothing else is dropped silently. */
void addNameTo_A_SimDataNames(sdNamesForTransfer* filter, char type, std::string name);

#endif
