/* Initialization: consistent initial values before the first output point. The unknowns are
 * the states and plain real parameters whose start values are not fixed; with none the model's
 * start values stand after the event iteration. */
#ifndef SIMULATION_INIT_H
#define SIMULATION_INIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* method: "state" (default, null) or "old"; optimizer: "simplex" (default, null), "newuoa"
 * or "nelder_mead_ex". Returns 0 on success, nonzero when no consistent values were found or
 * a name was not recognised (with a message). Leaves init = 0. */
int initialization(const char* method, const char* optimizer);

#ifdef __cplusplus
}

/* The two methods and the shared step that selects the unknowns and runs one optimizer;
 * each returns 0 on success, 1 when the optimizer ran but the residuals stayed too large, -1
 * when it failed or a name was not recognised. */
int state_initialization(const char* optimizer);
int old_initialization(const char* optimizer);
int initialize(const char* optimizer);

/* Optimizer drivers over the unknowns z (n of them, in the fixed order of initialize); scale
 * holds the nominal scale of each unknown. Same results as initialize. */
int simplex_initialization(long& n, double* z);
int newuoa_initialization(long& n, double* z);
int nelderMeadEx_initialization(long& n, double* z, double* scale);
#endif

#endif
