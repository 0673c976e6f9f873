/* What the runtime's own files share and generated code does not see: the verbosity
 * predicates, the output row of the run, and value copies. */
#ifndef RUNTIME_INTERNAL_H
#define RUNTIME_INTERNAL_H

#include <algorithm>
#include <cstdint>

#include "simulation_result.h"
#include "simulation_runtime.h"

namespace ksv {

/* A trace of this level is printed: the verbosity is at least the level. */
inline bool tracing(int level) { return sim_verbose >= level; }

/* Some verbosity was asked for (-v or -lv). */
inline bool verbose() { return sim_verbose != 0; }

/* One output row through the writer of the run, when there is one. */
inline void emitRow() {
  if (sim_result) sim_result->emit();
}

/* Copies n values; nothing for n <= 0. */
template <class T>
void copyValues(T* to, const T* from, int32_t n) {
  if (n > 0) std::copy_n(from, n, to);
}

}  // namespace ksv

#endif
