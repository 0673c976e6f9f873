/* The start-value file reader and the variable filter that the file carries. */
#ifndef SIMULATION_INPUT_XML_H
#define SIMULATION_INPUT_XML_H

#include <string>

#include "simulation_runtime.h"

/* Reads the start-value file named by -f, else modelFilePrefix + "_init.xml": checks its
 * identity and variable counts against the model, fills the start values of simData and
 * overwrites the seven settings (a missing one reads as 0 or empty); -m replaces the file's
 * method. outputSteps becomes (stop - start) / stepSize truncated, or 0 when that is not a
 * number in [0, INT32_MAX]. Returns only on success: every failure prints its message and
 * ends the process (status 1: malformed file, unknown class code, identity mismatch;
 * -1: unreadable file, no parser, count mismatch). */
void read_input_xml(int argc, char** argv, DATA* simData, double* start, double* stop,
                    double* stepSize, long* outputSteps, double* tolerance, std::string* method,
                    std::string* outputFormat, std::string* variableFilter);

/* Conversions of an attribute text: "true"/"false" and a leading decimal number (0 when
 * there is none; integers saturate at the int32 range). A Boolean is true only for "true".
 * A string is copied into storage that lives until the process ends; a null out prints an
 * error and stores nothing. */
void read_value(std::string s, modelica_real* out);
void read_value(std::string s, modelica_integer* out);
void read_value(std::string s, modelica_boolean* out);
void read_value(std::string s, const char** out);

/* Marks each variable whose whole name the extended regular expression does not match as not
 * written; a first state named "$dummy" and its derivative are always hidden. A pattern that
 * does not compile is reported and leaves every variable written. */
void initializeOutputFilter(DATA* data, std::string variableFilter);

#endif
