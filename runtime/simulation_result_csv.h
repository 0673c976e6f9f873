/* Result writer for comma-separated text: a header of quoted column names, then one line per
 * output point; every field is followed by a comma. */
#ifndef SIMULATION_RESULT_CSV_H
#define SIMULATION_RESULT_CSV_H

#include <cstdio>
#include <vector>

#include "simulation_result.h"

class simulation_result_csv : public simulation_result {
 public:
  /* Creates the file and writes the header. Raises SimulationResultFileOpenException, after
   * its message, when the file cannot be created. */
  simulation_result_csv(const char* filename, long numpoints);
  ~simulation_result_csv() override;

  void emit() override;
  const char* result_type() override { return "csv"; }
  /* Closes the file. Raises SimulationResultFileCloseException, after its message, when any
   * write or the close failed. */
  void finish() override;

 private:
  void noteWriteError();

  const std::vector<result_column> columns;
  FILE* outFile;
  /* errno of the first failed write, 0 while every write succeeded. */
  int writeErrno = 0;
};

#endif
