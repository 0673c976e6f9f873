/* The array and arithmetic support that generated model code includes: Real and Integer
 * arrays with index specifications on the memory pool, and the division helpers. */
#ifndef KSV_ARRAYS_H
#define KSV_ARRAYS_H

#include "base_array.h"
#include "division.h"
#include "index_spec.h"
#include "integer_array.h"
#include "real_array.h"
#include "utility.h"

#endif
