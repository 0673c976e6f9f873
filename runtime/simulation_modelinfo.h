/* The profiling report of a run measured with the profiling clocks: the XML report, the gnuplot
 * script over the per-step data file, and the plots and HTML page that gnuplot and xsltproc of
 * the installation named by KESTRIVALOONHOME make from them. */
#ifndef SIMULATION_MODELINFO_H
#define SIMULATION_MODELINFO_H

#include <cstdio>
#include <string>
#include <vector>

#include "simulation_runtime.h"

/* Writes the XML report to xmlFilename and the gnuplot script to plotFilename (from the clocks,
 * folding the function and block timers; empty axes for an empty data file), then runs gnuplot
 * on the script and xsltproc on the report (an earlier run's plots and page are emptied
 * first, so that none stays under the names where this run's could not be made), and names on
 * standard output the page and the report, or the report alone when the page was not made. plotFormat is a gnuplot terminal
 * name; anything else is replaced by "svg" after a warning. Outcomes:
 *   0 - the XML report was written, whatever became of the script, the plots and the HTML page
 *       (each failure there is a warning on standard error);
 *   1 - the XML file could not be opened, the date could not be formed, or writing or closing the
 *       XML file failed (after the message on standard error). */
int printModelInfo(DATA* data, const char* xmlFilename, const char* plotFilename,
                   const char* plotFormat, const char* method, const char* outputFormat,
                   const char* outputFilename);

/* The plots and the HTML page that gnuplot and xsltproc make from the report of data's model
 * drawn with plotFormat (replaced as printModelInfo replaces it), in the order they are made:
 * the global step's plots, then each function's and each profiled block's, then the page. A
 * name that two plot groups share is listed once. */
std::vector<std::string> reportPlotsAndPage(const DATA& data, const char* plotFormat);

/* Appends the gnuplot commands of one plot group: the time plot, and for a function or profiled
 * block also the call-count plot, each as thumbnail and full-size plot. n is nFunctions +
 * nProfileBlocks; index is -1 for the global step, k for function k, nFunctions + j for
 * profiled block j; id names the plot files. Does nothing when plotFile is null. */
void printPlotCommand(FILE* plotFile, const char* plotFormat, const char* title,
                      const char* prefix, int n, int index, int id);

/* Writes text for element content or a double-quoted attribute value of the XML report: & " < >
 * and ' as entities, control characters dropped. A null text writes nothing. */
void printStrXML(FILE* file, const char* text);

#endif
