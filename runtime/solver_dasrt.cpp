// The DAE integrator step of the dassl methods. This build has no integrator yet: the step
// ends the run with a message that names the working methods.
#include "simulation_events.h"
#include "solver_main.h"

int dasrt_step(double* /*step*/, double& /*start*/, double& /*stop*/, bool& /*reset*/,
               int* /*counters*/) {
  throw TerminateSimulationException(
      globalData->timeValue,
      "Error: the dassl method is not available in this build; use -s euler or -s rungekutta.");
}
