/* Locked access to the model data for the service's threads: single values, copies between
 * the model data and a step record, the name tables, the solver call for one interval and the
 * start-value file. Every function takes gdMutex for its whole access. */
#ifndef KSV_TYR_SERVICE_INTERFACE_H
#define KSV_TYR_SERVICE_INTERFACE_H

#include <string>

#include "interactive.h"
#include "tyr_SharedState.h"

/* The command line kept by initServiceInterfaceData. */
extern int argcTEMP;
extern char** argvTEMP;

/* Single values. An index outside its array stops the process (always-on check). */
double get_timeValue();
void set_timeValue(double value);
double get_lastEmittedTime();
void set_lastEmittedTime(double value);
int get_forceEmit();
void set_forceEmit(int value);
/* The output interval of the interactive run (the service's own, not the record's). */
double get_stepSize();
void set_stepSize(double value);
double get_StateValue(int i);
void set_StateValue(int i, double value);
double get_StateDerivativesValue(int i);
void set_StateDerivativesValue(int i, double value);
double get_AlgebraicValue(int i);
void set_AlgebraicValue(int i, double value);
double get_ParameterValue(int i);
void set_ParameterValue(int i, double value);
double get_InputVarValue(int i);
void set_InputVarValue(int i, double value);
double get_OutputVarValue(int i);
void set_OutputVarValue(int i, double value);
int get_NStates();
int get_NAlgebraic();
int get_NParameters();
int get_NInputVars();
int get_NOutputVars();
/* Copies of the names; empty when the model has no name table of that kind. */
std::string get_StateName(int i);
std::string get_StateDerivativesName(int i);
std::string get_AlgebraicName(int i);
std::string get_ParameterName(int i);
std::string get_InputVarName(int i);
std::string get_OutputVarName(int i);

/* gdMutex for a caller that needs several steps under one lock, and its release. */
void denied_work_on_GD();
void allow_work_on_GD();

/* The method codes that advance with the record's timeValue: euler, rungekutta and every
 * dassl name (the empty name included). The others (the inline steps) go by lastEmittedTime. */
bool advancesWithTimeValue(const std::string& method);

/* Model data from a step record. A step that kept its continuation gives back the whole model
 * data the calculation went on from after it (keepModelState), then its parameters, which a
 * changevalue may have edited: the run goes on as it did from that step. Any other step gives
 * its time, states, derivatives, algebraics and parameters, and the value history restarts
 * there. */
void setGlobalSimulationValuesFromSimulationStepData(ssd* step);
/* A step record from the model data; its time by advancesWithTimeValue(method). */
void fillSimulationStepDataWithValuesFromGlobalData(std::string method, ssd* step);
/* Keeps a copy of every value of the model data that a solver run reads or carries on from
 * one interval to the next: the times, the real, integer and Boolean values of every kind
 * (states, derivatives, algebraics, parameters, inputs, outputs, help variables) and their
 * value history. time is the model time the next interval begins at from these data. (The
 * pre values, the latched relations and the zero crossings are set up afresh from these by
 * every solver run.) */
void keepModelState(ModelState& into, double time);
/* The bytes such a copy holds. */
size_t modelStateSize();
/* The model data from such a copy; nothing changes for one never kept. */
void restoreModelState(const ModelState& from);
/* The copy of the model data as they are before the first start: the start state. */
void storeStartState();
/* The model data from the start state; nothing changes before one was kept. */
void restoreStartState();
/* The same kind of copy of the values a zero step begins with, and the model data from that
 * copy again: the interval after the zero step begins where the zero step began. */
void storeZeroStepStart();
void restoreZeroStepStart();
/* The name tables from the model's names; every filter slot emptied. */
void fillSimDataNames_AND_SimDataNamesFilter_WithValuesFromGlobalData(sdNames* names,
                                                                       sdNamesForTransfer* filter);
/* A dump of times and values to standard output (a diagnostic). */
void printGlobalData();

#endif
