/* The start-value file reader. */
#ifndef SIMULATION_INPUT_XML_H
#define SIMULATION_INPUT_XML_H

#include <string>

#include "output_filter.h"
#include "run_settings.h"
#include "simulation_runtime.h"

/* Reads the start-value file named by -f, else modelFilePrefix + "_init.xml": checks its
 * identity and variable counts against the model, fills the start values of d and overwrites
 * the seven experiment settings and the output steps of settings (a missing one reads as 0 or
 * empty) and notes the file's name in them; -m replaces the file's method. outputSteps
 * becomes (stop - start) / stepSize truncated, or 0 when that is not a number in
 * [0, INT32_MAX]. Every failure raises ksv::Failure, which ends the program: status 1 for a
 * malformed file, an unknown class code, an identity mismatch or a real value beyond the range
 * of a double (the message names the variable or setting and the text); -1 for an unreadable
 * file (a directory too), no parser or a count mismatch. */
void read_start_values(const CommandLine& commandLine, DATA& d, RunSettings& settings);

/* The same, with the settings written to the eight out-parameters. */
void read_input_xml(int argc, char** argv, DATA* simData, double* start, double* stop,
                    double* stepSize, long* outputSteps, double* tolerance, std::string* method,
                    std::string* outputFormat, std::string* variableFilter);

/* Conversions of an attribute text: "true"/"false" and a leading decimal number after white
 * space (0 when there is none; no hexadecimal, infinity or NaN; integers saturate at the int32
 * range). A real beyond the range of a double raises ksv::Failure (status 1). A Boolean is
 * true only for "true". A string is copied into storage that lives until the process ends; a
 * null out prints an error and stores nothing. */
void read_value(std::string s, modelica_real* out);
void read_value(std::string s, modelica_integer* out);
void read_value(std::string s, modelica_boolean* out);
void read_value(std::string s, const char** out);

#endif
