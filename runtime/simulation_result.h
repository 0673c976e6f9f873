/* The result writer interface, the writer of the current run (sim_result), the writers'
 * exception classes, and the empty writer that records no file. */
#ifndef SIMULATION_RESULT_H
#define SIMULATION_RESULT_H

#include <string>
#include <utility>
#include <vector>

#include "ksv_failure.h"
#include "ksv_types.h"

struct sim_DATA;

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
   * classes below, carrying its message, when the row cannot be recorded. */
  virtual void emit() = 0;
  /* Constant name of the writer: "no result file", "csv", "plt", "mat". */
  virtual const char* result_type() = 0;
  /* Completes the result file. The owner calls it once after the last emit() and before the
   * writer is deleted, so that a failed write or close is reported here (by one of the
   * exception classes) and never from the destructor. */
  virtual void finish() {}
};

/* The writer of the run under way; null outside a run. */
extern simulation_result* sim_result;

/* A failed writer ends its run with status 1; the message goes to standard error. */
class SimulationResultBaseException : public ksv::Failure {
 public:
  explicit SimulationResultBaseException(std::string message = "")
      : ksv::Failure(1, ksv::Stream::err, std::move(message), ksv::Ends::run) {}
};
class SimulationResultFileOpenException : public SimulationResultBaseException {
  using SimulationResultBaseException::SimulationResultBaseException;
};
class SimulationResultFileCloseException : public SimulationResultBaseException {
  using SimulationResultBaseException::SimulationResultBaseException;
};
class SimulationResultMallocException : public SimulationResultBaseException {
  using SimulationResultBaseException::SimulationResultBaseException;
};
class SimulationResultReallocException : public SimulationResultBaseException {
  using SimulationResultBaseException::SimulationResultBaseException;
};

/* One written column after time, in the column order of the text formats (csv, plt): states,
 * derivatives, real algebraics, real aliases, then the integer and the Boolean algebraics and
 * aliases; filtered variables are left out. The value is read where it lives at every row. */
struct result_column {
  enum Kind { Real, Integer, Boolean };
  const ksv_varInfo* info;
  Kind kind;
  const void* value;
  bool negate;

  /* The value as a double, converted first and then negated: a negated zero is -0. */
  double real() const;
  /* An integer or Boolean value as an integer; negation wraps at the most negative value. */
  modelica_integer integer() const;
};

/* The written columns of the record, in the text column order. */
std::vector<result_column> text_columns(const sim_DATA& d);

/* Writes nothing; every emit() still moves the value history. */
class simulation_result_empty : public simulation_result {
 public:
  using simulation_result::simulation_result;
  void emit() override;
  const char* result_type() override { return "no result file"; }
};

#endif
