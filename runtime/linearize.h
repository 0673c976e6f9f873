/* Linearization of the model at the current point: the model's Jacobian matrices, states and
 * inputs written as Modelica text into its linear-model template. */
#ifndef LINEARIZE_H
#define LINEARIZE_H

#include <string>
#include <vector>

#include "simulation_runtime.h"

/* Writes "linear_" + modelName + ".mo" in the working directory from globalData and the model's
 * linear_model_frame, and also prints it on standard output from LOG_STATS on. Returns 0 after
 * writing the file. Raises ksv::Failure (status -1, message on standard error), which ends the
 * program, when the model cannot deliver a matrix (no file is written then) or the file cannot
 * be created, written or closed. */
int linearize(void);

/* The name of the file linearize writes: "linear_" + the model's name + ".mo". */
std::string linearModelFileName();

/* The entries of a rows x cols column-major matrix as Modelica matrix contents: rows separated
 * by ";", entries by ",", each with 16 significant digits. Empty for no rows or no columns. */
std::string array2string(const double* A, int rows, int cols);

/* The template with its "%s" places filled by texts in order and "%%" written as "%"; every
 * other character, a "%s" beyond the texts included, is copied as it stands. */
std::string fillTemplate(const char* frame, const std::vector<std::string>& texts);

#endif
