/* Initialization: consistent initial values before the first output point. The unknowns are
 * the states and plain real parameters whose start values are not fixed; they are chosen so
 * that the model's initial residuals vanish, by minimizing the sum of their squares. */
#ifndef SIMULATION_INIT_H
#define SIMULATION_INIT_H

#include "ksv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* method: "state" (default, null) or "old"; optimizer: "simplex" (default, null), "newuoa"
 * or "nelder_mead_ex". Returns 0 on success, nonzero when no consistent values were found or
 * a name was not recognised (with a message). Leaves init = 0. */
int initialization(const char* method, const char* optimizer);

/* Objective of both numerical minimizers: loads the unknowns z into the model and stores the
 * sum of the squared initial residuals (lambda 1) in *value. The count is not read. */
void leastSquare(fortran_integer* n, double* z, double* value);

#ifdef __cplusplus
}

struct RunSettings;

/* Raises, as the failure of the run with status -1 and the message initialization would
 * print, the choices that initialization refuses before it looks at the model's values: the
 * rejected -im flag, a method other than "state" and "old", and, for the "old" method of a
 * model with unknowns, an optimizer it does not know. */
void checkInitializationChoices(const RunSettings& s);

/* The two methods and the shared step that selects the unknowns and runs one optimizer;
 * each returns 0 on success, 1 when the optimizer ran but the residuals stayed too large, -1
 * when it failed or a name was not recognised. */
int state_initialization(const char* optimizer);
int old_initialization(const char* optimizer);
int initialize(const char* optimizer);

/* Optimizer drivers over the n unknowns z (in the order of initialize), which come back as the
 * values found; the model holds them too. scale holds the nominal scale of each unknown.
 * Results as for initialize; newuoa_initialization never gives -1. */
int simplex_initialization(fortran_integer& n, double* z);
int newuoa_initialization(fortran_integer& n, double* z);
int nelderMeadEx_initialization(fortran_integer& n, double* z, const double* scale);

/* Loads the unknowns z[k]·scale[k] (z[k] with a null scale) into the model, evaluates it with
 * the homotopy parameter lambda and returns the sum of the squared initial residuals. The
 * count is not read. */
double leastSquareWithLambda(long n, const double* z, const double* scale, double lambda);

/* 0 when f is at most 1e-5; otherwise reports the inconsistent system and the residuals that
 * are not small on standard error and returns 1. */
int reportResidualValue(double f);

/* Evaluates the model with events at its current values and makes them the pre values and the
 * extrapolation history. */
void settleAndStorePreValues();

/* The homotopy Nelder-Mead search: from a simplex around x (scaled coordinates; the objective
 * gets the scale) it minimizes objective(n, point, scale, lambda) while lambda walks from 0 to
 * 1 in steps of lambdaStep, each taken when the simplex has collapsed in value. Ends when
 * lambda is 1 and the best value is at most tolerance, or after maxIterations. x receives the
 * best vertex; lambdaOut and iterationsOut, when not null, the final lambda and the count.
 * A progress line is printed every reportInterval iterations (never when 0). */
typedef double homotopy_objective(long n, const double* point, const double* scale, double lambda);
void NelderMeadOptimization(long n, double* x, const double* scale, double lambdaStep,
                            double tolerance, long maxIterations, long reportInterval,
                            double* lambdaOut, long* iterationsOut, homotopy_objective* objective);
#endif

#endif
