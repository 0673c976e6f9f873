// The writer of the current run and the empty writer.
#include "simulation_result.h"

#include "simulation_runtime.h"

simulation_result* sim_result = nullptr;

void simulation_result_empty::emit() { storeExtrapolationData(); }
