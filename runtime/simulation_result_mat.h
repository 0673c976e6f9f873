/* Result writer for MATLAB level-4 matrices in the trajectory layout: names, descriptions,
 * where each variable's values lie, the parameters, then one column of "data_2" per output
 * point. Aliases take no space of their own: they refer to the row of the value they alias. */
#ifndef SIMULATION_RESULT_MAT_H
#define SIMULATION_RESULT_MAT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "simulation_result.h"

class simulation_result_mat : public simulation_result {
 public:
  /* Creates the file and writes everything known before the run with a provisional "data_2"
   * header of 0 columns. Raises SimulationResultFileOpenException when the file cannot be
   * created, SimulationResultFileCloseException when a write fails and
   * SimulationResultMallocException when a buffer cannot be had; the file is closed then. */
  simulation_result_mat(const char* filename, double tstart, double tstop);
  /* Completes the file as finish() would when finish() did not run; reports nothing. */
  ~simulation_result_mat() override;

  /* Appends one column to "data_2". Raises SimulationResultBaseException when the column
   * cannot be written; it is then not counted, nor is any later one. */
  void emit() override;
  const char* result_type() override { return "mat"; }
  /* Patches the "data_2" header with the number of complete columns, drops any partial
   * column after them and closes the file, so that the file always loads. Raises
   * SimulationResultFileCloseException, after its message, when that fails. */
  void finish() override;

 private:
  /* A value of one "data_2" row, read at every emit(). */
  struct RowValue {
    enum Kind { Real, Integer, Boolean };
    Kind kind;
    const void* value;
  };

  void writeBytes(const std::string& bytes);
  void writeMatVer4Matrix(const char* name, int32_t rows, int32_t cols, const std::string& data,
                          unsigned int size);
  /* The header of "data_2" with the given number of columns. */
  std::string data2Header(int32_t cols) const;
  /* Patch, truncation and close; false when one of them failed. */
  bool complete();

  int fd = -1;
  int64_t data2HeaderPos = 0;
  long timePointCount = 0;
  bool writeFailed = false;
  std::map<const void*, int> indx_map;
  std::map<const void*, int> indx_parammap;
  int variableCount = 0;
  std::vector<RowValue> rowValues;
  std::string column;
};

#endif
