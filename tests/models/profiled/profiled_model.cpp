// The Profiled test program: a model compiled with time measurement, made from the fake model.
// Two Modelica functions and one profiled equation block, with names that the report must
// escape; the algebraic evaluation starts the function timers as generated code does, once and
// twice per call, and the block is never entered.
#include "fake_model.h"
#include "rtclock.h"

namespace {

void timedCalls(int function, int calls) {
  for (int i = 0; i < calls; ++i) {
    rt_tick(RT_CLOCK_FIRST_PROFILED + function);
    rt_accumulate(RT_CLOCK_FIRST_PROFILED + function);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fake::ModelShape& s = fake::shape();
  s.name = "Profiled";
  s.filePrefix = "Profiled";
  s.states = {"x"};
  s.algebraics = {"y"};
  s.functions = {"Lib.f", "Lib.'g' & \"h\" <i> `touch pwned` \\"};
  s.equations = {"SES_ALGORITHM 0", "SES_SIMPLE_ASSIGN 1", "MIXED<2>"};
  s.profileBlocks = {2};
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = -d->states[0]; };
  fake::hooks().algebraics = [](DATA* d) {
    d->algebraics[0] = 2 * d->states[0];
    timedCalls(0, 1);
    timedCalls(1, 2);
  };
  measure_time_flag = 1;
  return _main_SimulationRuntime(argc, argv);
}
