/* The one model data record, the generated-model interface and the runtime globals that
 * generated code and the runtime share. Generated model files include only this header. */
#ifndef SIMULATION_RUNTIME_H
#define SIMULATION_RUNTIME_H

#include "ksv_types.h"
#include "ksv_check.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

typedef struct sim_DATA_REAL_ALIAS {
  modelica_real* alias;
  int negate;
  int nameID;
} DATA_REAL_ALIAS;

typedef struct sim_DATA_INT_ALIAS {
  modelica_integer* alias;
  int negate;
  int nameID;
} DATA_INT_ALIAS;

typedef struct sim_DATA_BOOL_ALIAS {
  modelica_boolean* alias;
  int negate;
  int nameID;
} DATA_BOOL_ALIAS;

typedef struct sim_DATA_STRING_ALIAS {
  char** alias;
  int negate;
  int nameID;
} DATA_STRING_ALIAS;

typedef struct sample_raw_time_st {
  double start;
  double interval;
  int zc_index;
} sample_raw_time;

typedef struct sample_time_st {
  double events;
  int zc_index;
  int activated;
} sample_time;

typedef struct sim_DATA_STRING {
  const char** algebraics;
  const char** parameters;
  const char** inputVars;
  const char** outputVars;
  const char** algebraics_saved;
  DATA_STRING_ALIAS* alias;
  int32_t nAlgebraic;
  int32_t nParameters;
  int32_t nInputVars;
  int32_t nOutputVars;
  int32_t nAlias;
} DATA_STRING;

typedef struct sim_DATA_INT {
  modelica_integer* algebraics;
  modelica_integer* parameters;
  modelica_integer* inputVars;
  modelica_integer* outputVars;
  modelica_integer* algebraics_old;
  modelica_integer* algebraics_old2;
  modelica_integer* algebraics_saved;
  DATA_INT_ALIAS* alias;
  modelica_boolean* algebraicsFilterOutput;
  modelica_boolean* aliasFilterOutput;
  int32_t nAlgebraic;
  int32_t nParameters;
  int32_t nInputVars;
  int32_t nOutputVars;
  int32_t nAlias;
} DATA_INT;

typedef struct sim_DATA_BOOL {
  modelica_boolean* algebraics;
  modelica_boolean* parameters;
  modelica_boolean* inputVars;
  modelica_boolean* outputVars;
  modelica_boolean* algebraics_old;
  modelica_boolean* algebraics_old2;
  modelica_boolean* algebraics_saved;
  DATA_BOOL_ALIAS* alias;
  modelica_boolean* algebraicsFilterOutput;
  modelica_boolean* aliasFilterOutput;
  int32_t nAlgebraic;
  int32_t nParameters;
  int32_t nInputVars;
  int32_t nOutputVars;
  int32_t nAlias;
} DATA_BOOL;

typedef struct sim_DATA {
  double* states;
  double* statesDerivatives;
  double* algebraics;
  double* parameters;
  double* inputVars;
  double* outputVars;
  double* helpVars;
  double* helpVars_saved;
  double* initialResiduals;
  double* jacobianVars;
  modelica_boolean* statesFilterOutput;
  modelica_boolean* statesDerivativesFilterOutput;
  modelica_boolean* algebraicsFilterOutput;
  modelica_boolean* aliasFilterOutput;
  double* states_old;
  double* states_old2;
  double* states_saved;
  double* statesDerivatives_old;
  double* statesDerivatives_old2;
  double* statesDerivatives_saved;
  double* algebraics_old;
  double* algebraics_old2;
  double* algebraics_saved;
  double oldTime;
  double oldTime2;
  double current_stepsize;
  double* statesDerivativesBackup;
  double* statesBackup;
  char* initFixed;
  char* var_attr;
  int init;
  int terminal;
  void** extObjs;
  fortran_integer nStates;
  fortran_integer nAlgebraic;
  fortran_integer nParameters;
  int32_t nInputVars;
  int32_t nOutputVars;
  int32_t nFunctions;
  int32_t nEquations;
  int32_t nProfileBlocks;
  fortran_integer nZeroCrossing;
  int32_t nJacobianvars;
  int32_t nRelations;
  int32_t nInitialResiduals;
  int32_t nHelpVars;
  DATA_STRING stringVariables;
  DATA_INT intVariables;
  DATA_BOOL boolVariables;
  DATA_REAL_ALIAS* realAlias;
  int32_t nAlias;
  const char* modelName;
  const char* modelFilePrefix;
  const char* modelGUID;
  const ksv_varInfo* statesNames;
  const ksv_varInfo* stateDerivativesNames;
  const ksv_varInfo* algebraicsNames;
  const ksv_varInfo* parametersNames;
  const ksv_varInfo* alias_names;
  const ksv_varInfo* int_alg_names;
  const ksv_varInfo* int_param_names;
  const ksv_varInfo* int_alias_names;
  const ksv_varInfo* bool_alg_names;
  const ksv_varInfo* bool_param_names;
  const ksv_varInfo* bool_alias_names;
  const ksv_varInfo* string_alg_names;
  const ksv_varInfo* string_param_names;
  const ksv_varInfo* string_alias_names;
  const ksv_varInfo* inputNames;
  const ksv_varInfo* outputNames;
  const ksv_varInfo* jacobian_names;
  const ksv_functionInfo* functionNames;
  const ksv_equationInfo* equationInfo;
  const int* equationInfo_reverse_prof_index;
  double startTime;
  double timeValue;
  double lastEmittedTime;
  int forceEmit;
  sample_raw_time* rawSampleExps;
  int32_t nRawSamples;
  sample_time* sampleTimes;
  int32_t curSampleTimeIx;
  int32_t nSampleTimes;
} DATA;

/* ---- Runtime globals shared with generated code ---- */
extern DATA* globalData;
extern int sim_verbose;
extern const int LOG_STATS;
extern const int LOG_INIT;
extern const int LOG_RES_INIT;
extern const int LOG_SOLVER;
extern const int LOG_JAC;
extern const int LOG_ENDJAC;
extern const int LOG_NONLIN_SYS;
extern const int LOG_EVENTS;
extern const int LOG_ZEROCROSSINGS;
extern const int LOG_DEBUG;
extern int modelErrorCode;
extern const int ERROR_NONLINSYS;
extern const int ERROR_LINSYS;
extern int interactiveSimulation;
extern int sim_noemit;
extern int jac_flag;
extern int num_jac_flag;
extern int modelTermination;
extern const char* version;

/* ---- Generated-model interface: defined by every model file ---- */
DATA* initializeDataStruc(void);
void setLocalData(DATA* data);
void deInitializeDataStruc(DATA* data);
void callExternalObjectConstructors(DATA* data);
int bound_parameters(void);
int initial_function(void);
int initial_residual(double lambda);
int functionODE(void);
int functionODE_residual(double* t, double* y, double* yprime, double* delta,
                         fortran_integer* ires, double* rpar, fortran_integer* ipar);
int functionODE_inline(void);
int functionAlgebraics(void);
int functionAliasEquations(void);
int function_storeDelayed(void);
int functionDAE(int* needToIterate);
int function_onlyZeroCrossings(double* gout, double* t);
int checkForDiscreteChanges(void);
int checkForAsserts(void);
void function_sampleInit(void);
int function_updateSample(void);
int functionJacA(double* jac);
int functionJacB(double* jac);
int functionJacC(double* jac);
int functionJacD(double* jac);
int input_function(void);
int output_function(void);

/* Globals the model file defines and the runtime reads. */
extern int measure_time_flag;
extern const char* _ksv_force_solver;
extern const int inline_work_states_ndims;
extern int numDelayExpressionIndex;
extern modelica_boolean hasNominalValue[];
extern modelica_real nominalValue[];
extern const char* linear_model_frame;

/* ---- Runtime entry and record services ---- */
int _main_SimulationRuntime(int argc, char** argv);
DATA* initializeDataStruc2(DATA* returnData);
void storeExtrapolationData(void);
void storeExtrapolationDataEvent(void);
void restoreExtrapolationDataOld(void);
double newTime(double t, double step, double stop);
int useVerboseOutput(int level);
int isInteractiveSimulation(void);

#ifdef __cplusplus
} /* extern "C" */

/* Releases the value arrays (after the model's deInitializeDataStruc); every pointer is set to
 * null, so a second call is harmless. Does nothing for a null record. */
void deInitializeDataStruc2(DATA* data);
int SimulationRuntime_printStatus(int);

/* Runs one simulation: creates the result writer for outputFormat (the empty writer in an
 * interactive run, with -noemit and for "empty") as sim_result, maps the method to a solver
 * code and runs solver_main; the initialization flags come from the command line. Returns 0
 * for a completed run, 1 for an unknown format or method and when a writer failed, -1 when the
 * solver loop failed; every such failure is reported here. A failure that ends the program
 * (ksv::Failure) passes through. sim_result is null again when it returns. */
int callSolver(int argc, char** argv, std::string method, std::string outputFormat,
               std::string resultFileName, double start, double stop, double stepSize,
               long outputSteps, double tolerance);
/* The message of the failure that ended the last run, as it was reported (line ends
 * included); empty when the run did not fail or its failure had no message. */
std::string lastRunFailure();
#endif

/* Further runtime services that generated code calls (memory pool, relations, sample,
 * termination messages, delay buffers); after the record, since they use it. */
#include "runtime_services.h"

#endif
