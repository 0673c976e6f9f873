// The LoopEnd test program: x' = 1 from the fake model, whose step past 0.3 records what the
// environment variable LOOP_END names: "error" or "warning" (a failed assert of that level,
// recorded again when the asserts are re-evaluated) or "terminate"; anything else, nothing.
#include <cstdlib>
#include <string>

#include "fake_model.h"

namespace {

constexpr double kEndAfter = 0.3;

bool past(const DATA* d) { return d->timeValue > kEndAfter && !d->terminal; }

}  // namespace

int main(int argc, char** argv) {
  const char* value = std::getenv("LOOP_END");
  const std::string end = value ? value : "";
  fake::ModelShape& s = fake::shape();
  s.name = "LoopEnd";
  s.filePrefix = "LoopEnd";
  s.states = {"x"};
  fake::hooks().ode = [](DATA* d) { d->statesDerivatives[0] = 1.0; };
  if (end == "terminate") {
    fake::hooks().algebraics = [](DATA* d) {
      if (!past(d)) return;
      terminationTerminate = 1;
      setTermMsg("x passed 0.3");
    };
  } else if (end == "error" || end == "warning") {
    const bool warning = end == "warning";
    auto failed = [warning](DATA* d) {
      if (!past(d)) return;
      terminationAssert = 1;
      warningLevelAssert = warning;
      setTermMsg("x <= 0.3");
    };
    fake::hooks().algebraics = failed;
    fake::hooks().asserts = failed;
  }
  return _main_SimulationRuntime(argc, argv);
}
