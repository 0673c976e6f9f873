/* The result writer interface, the writer of the current run (sim_result), the writers'
 * exception classes, and the empty writer that records no file. */
#ifndef SIMULATION_RESULT_H
#define SIMULATION_RESULT_H

class simulation_result {
 public:
  /* Not copied and not freed: the creator keeps the text alive while the writer exists. */
  const char* filename;
  /* Output points the creator expects (a capacity hint). */
  const long numpoints;

  simulation_result(const char* filename, long numpoints)
      : filename(filename), numpoints(numpoints) {}
  simulation_result(const simulation_result&) = delete;
  simulation_result& operator=(const simulation_result&) = delete;
  /* Releases what the writer holds and never raises; a file left without finish() may be
   * incomplete. */
  virtual ~simulation_result() {}

  /* Records one output row, taking every value from globalData. Raises one of the exception
   * classes below, after printing its message, when the row cannot be recorded. */
  virtual void emit() = 0;
  /* Constant name of the writer: "no result file", "csv", "plt", "mat". */
  virtual const char* result_type() = 0;
  /* Completes the result file. The owner calls it once after the last emit() and before the
   * writer is deleted, so that a failed write or close is reported here (by one of the
   * exception classes, after its message) and never from the destructor. */
  virtual void finish() {}
};

/* The writer of the run under way; null outside a run. */
extern simulation_result* sim_result;

/* A writer prints its message before it raises; the objects carry nothing. The four specific
 * kinds derive privately, so each is caught only by its own type. */
class SimulationResultBaseException {};
class SimulationResultFileOpenException : public SimulationResultBaseException {};
class SimulationResultFileCloseException : public SimulationResultBaseException {};
class SimulationResultMallocException : public SimulationResultBaseException {};
class SimulationResultReallocException : public SimulationResultBaseException {};

/* Writes nothing; every emit() still moves the value history. */
class simulation_result_empty : public simulation_result {
 public:
  using simulation_result::simulation_result;
  void emit() override;
  const char* result_type() override { return "no result file"; }
};

#endif
