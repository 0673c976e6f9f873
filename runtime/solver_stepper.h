/* The integration methods behind one interface: a stepper advances the model over one step of
 * the output grid, and the solver loop drives any of them. One file per method. */
#ifndef SOLVER_STEPPER_H
#define SOLVER_STEPPER_H

#include <memory>
#include <vector>

#include "run_settings.h"
#include "simulation_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tolerances handed to the DAE integrator; the dassl stepper sets both to the run's tolerance,
 * and the integrator may lower abstol. */
extern double reltol;
extern double abstol;

/* Work vectors of nStates doubles for the Runge-Kutta step (five) or the model's inline step
 * (inline_work_states_ndims); null outside a run that uses them. */
extern double** work_states;

/* Stage time fractions of the classical Runge-Kutta step. */
extern const double rungekutta_c[4];

/* Explicit Euler and classical Runge-Kutta steps of length *step with the given derivative
 * function; both return 0. The Runge-Kutta step needs the run's work_states. */
int euler_ex_step(double* step, int (*f)());
int rungekutta_step(double* step, int (*f)());

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Method codes handed from callSolver to solver_main. */
enum {
  SOLVER_EULER = 1,
  SOLVER_RUNGEKUTTA = 2,
  SOLVER_DASSL = 3,
  SOLVER_INLINE = 4
};

/* The integrator's counters: steps, residual evaluations, Jacobian evaluations, error-test
 * failures, convergence-test failures. */
constexpr int kStepperCounters = 5;

class Stepper {
 public:
  Stepper() = default;
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;
  virtual ~Stepper() = default;

  /* Advances globalData from timeValue to end, which lies current_stepsize ahead; a step that
   * was done ends with timeValue exactly end, unless the integrator was let stop short of it
   * (dassl after a zero error weight). Returns 0 when the step was done; nonzero when it failed
   * (its message written). */
  virtual int step(double end) = 0;
  /* The next step starts the integration afresh (after an event). */
  virtual void restart() {}
  /* The integrator's counters since its last start; zeros for the fixed-step methods. */
  virtual const int* counters() const { return kNoCounters; }

 private:
  static constexpr int kNoCounters[kStepperCounters] = {0, 0, 0, 0, 0};
};

/* The stepper of a method code for a run with these settings; it lives for the run. */
std::unique_ptr<Stepper> createStepper(int method, const RunSettings& settings);

/* The fixed-step methods over a step of length h that ends at time end: the last stage is
 * taken at end itself, so that a step aimed at a grid point ends on it. */
int eulerStepTo(double h, double end, int (*f)());
int rungeKuttaStepTo(double h, double end, int (*f)());

/* The steppers of the methods, one file each. */
std::unique_ptr<Stepper> makeEulerStepper();
std::unique_ptr<Stepper> makeRungeKuttaStepper();
std::unique_ptr<Stepper> makeDasslStepper(const RunSettings& settings);
std::unique_ptr<Stepper> makeInlineStepper();

/* Work vectors of nStates doubles published in work_states while they live. */
class WorkStates {
 public:
  WorkStates(int count, int n);
  ~WorkStates();
  WorkStates(const WorkStates&) = delete;
  WorkStates& operator=(const WorkStates&) = delete;

  /* How many vectors work_states holds now. */
  static int published();

 private:
  std::vector<std::vector<double>> storage_;
  std::vector<double*> pointers_;
};

#endif
