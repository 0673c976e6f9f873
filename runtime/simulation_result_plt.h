/* Result writer for Ptolemy plot text: keeps every row in memory and writes the file, one data
 * set per column, when the run is completed; streams the rows to the plot viewer while the
 * run goes on when the viewer link is on (environment variable enableSendData "1"). */
#ifndef SIMULATION_RESULT_PLT_H
#define SIMULATION_RESULT_PLT_H

#include <cstdio>
#include <sstream>
#include <vector>

#include "ksv_types.h"
#include "simulation_result.h"

class simulation_result_plt : public simulation_result {
 public:
  /* numpoints is the initial row capacity (a negative count is warned about and its size
   * used). Opens the viewer link when it is on. Raises, after its message,
   * SimulationResultFileOpenException when the file could not be created (it is neither
   * created nor changed here) and SimulationResultMallocException when the rows cannot be
   * stored. */
  simulation_result_plt(const char* filename, long numpoints);
  /* Closes the viewer link if finish() did not; writes nothing. */
  ~simulation_result_plt() override;

  /* Stores one row and sends it over the link when it is on. Raises
   * SimulationResultReallocException, after its message, when the rows cannot grow; the row
   * is then not stored. */
  void emit() override;
  const char* result_type() override { return "plt"; }
  /* Closes the viewer link, writes the whole file and releases the rows. Raises, after its
   * message, SimulationResultFileOpenException when the file cannot be created and
   * SimulationResultFileCloseException when a write or the close failed. */
  void finish() override;

 private:
  /* Makes room for rows rows; false when that size cannot be represented or allocated. */
  bool reserveRows(long rows);
  void add_result();
  void sendRow(const double* row);
  static void printPltLine(FILE* file, double time, double value);
  void deallocResult();

  std::vector<result_column> columns;
  /* Row r holds columnCount doubles from r * columnCount on, time first. */
  std::vector<double> rowBuffer;
  long rowCount = 0;
  long rowCapacity = 0;
  long columnCount = 0;
  bool finished = false;
  std::ostringstream rowText;
};

#endif
