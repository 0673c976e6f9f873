// The declared limits of Swaybody's parameters and integer variables, checked after the bound
// parameters are computed.
#ifndef SWAYBODY_LIMIT_CHECKS_H
#define SWAYBODY_LIMIT_CHECKS_H

#include "simulation_runtime.h"

namespace swaybody {

// Checks the 53 limited elements in their fixed order; each one out of its limit (a NaN
// included) records "Variable <name> out of limit" with the declaration's position, so that
// the last one's message remains. Changes no value.
void checkLimits(const DATA* data);

}  // namespace swaybody

#endif
