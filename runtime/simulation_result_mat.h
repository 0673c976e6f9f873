/* Result writer for MATLAB level-4 matrices in the trajectory layout: names, descriptions,
 * where each variable's values lie, the parameters, then one column of "data_2" per output
 * point. Aliases take no space of their own: they refer to the row of the value they alias. */
#ifndef SIMULATION_RESULT_MAT_H
#define SIMULATION_RESULT_MAT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulation_result.h"

class simulation_result_mat : public simulation_result {
 public:
  /* Creates the file and writes everything known before the run with a provisional "data_2"
   * header of 0 columns. Raises, after its message, SimulationResultFileOpenException when the
   * file cannot be created or is not seekable (a pipe), SimulationResultFileCloseException
   * when a write fails and SimulationResultMallocException when a buffer cannot be had; the
   * file is closed then. */
  simulation_result_mat(const char* filename, double tstart, double tstop);
  /* Completes the file as finish() would when finish() did not run; reports nothing. */
  ~simulation_result_mat() override;

  /* Appends one column to "data_2". Columns are written in blocks of whole columns, so a
   * failed write is raised by the emit() that writes the block (SimulationResultBaseException,
   * after its message) or by finish(); the columns of the block that were not written whole
   * are not counted, nor is any later one. */
  void emit() override;
  const char* result_type() override { return "mat"; }
  /* Writes the columns not yet written and the parameter values the run used into "data_1"
   * (the bound parameters are computed after the writer is created), patches the "data_2"
   * header with the number of complete columns, drops any partial column after them and
   * closes the file, so that the file always loads. Raises
   * SimulationResultFileCloseException, after its message, when a column or the completion
   * cannot be written. */
  void finish() override;

 private:
  /* Values of consecutive rows that lie one after the other in one array of the record, read
   * at every emit(). */
  struct ValueRun {
    enum Kind { Real, Integer, Boolean };
    Kind kind;
    const void* first;
    size_t count;
  };
  /* Appends value to the last run when it directly follows it, else starts a run. */
  static void appendValue(std::vector<ValueRun>& runs, ValueRun::Kind kind, const void* value);
  /* The values of the runs as doubles, stored from out on; returns the end. */
  static double* copyValues(const std::vector<ValueRun>& runs, double* out);

  /* Adds size bytes of data (zero bytes when data is null) to the staging buffer, writing it
   * out whenever it is full. Raises SimulationResultFileCloseException, after its message,
   * when a write fails. */
  void stageBytes(const void* data, size_t size);
  /* A matrix of bytes of data in file byte order; size is the element size. */
  void stageMatrix(const char* name, int32_t rows, int32_t cols, const void* data, size_t bytes,
                   unsigned int size);
  /* The text matrix of the entries' names or descriptions: each padded with zero bytes to the
   * longest, one column per entry. */
  void stageText(const char* name, const std::vector<const ksv_varInfo*>& entries,
                 bool descriptions);
  /* Writes out what is staged; raises as stageBytes does. */
  void flushStage();
  /* Writes out what is staged and empties the buffer; returns errno of a failed write, else
   * 0, and in done the bytes that reached the file. */
  int writeStaged(size_t& done);
  /* The doubles of "data_1": the start time and the parameters, then the stop time and the
   * parameters again. */
  std::vector<double> data1Values() const;
  /* The header of "data_2" with the given number of columns. */
  std::string data2Header(int32_t cols) const;
  /* Writes the staged columns and counts those written whole; false, with writeErrno set,
   * when not all of them could be written. */
  bool writeColumns();
  /* Staged columns, parameters, patch, truncation and close; false when one of them failed. */
  bool complete();
  /* Closes the file of a failed constructor, cut to what was written. */
  void closeUnfinished();

  int fd = -1;
  /* Bytes the constructor has staged: where the next matrix begins. */
  int64_t written = 0;
  /* Bytes that reached the file. */
  int64_t flushed = 0;
  int64_t data1Pos = 0;
  int64_t data2HeaderPos = 0;
  /* Columns written to the file. */
  long timePointCount = 0;
  /* errno of the first failed column write, 0 while every column was written. */
  int writeErrno = 0;
  double tstart, tstop;
  std::map<const void*, int> indx_map;
  std::map<const void*, int> indx_parammap;
  int variableCount = 0;
  size_t rowCount = 0;
  size_t columnBytes = 0;
  std::vector<ValueRun> rowRuns;
  std::vector<ValueRun> parameterRuns;
  size_t parameterCount = 0;
  /* The bytes on their way to the file: the matrices before the trajectory, then whole
   * columns in file byte order. */
  std::unique_ptr<double[]> stage;
  size_t stageCapacity = 0;
  size_t staged = 0;
};

#endif
