// A model program run as a process in a fresh directory that holds a copy of its start-value
// file, for the end-to-end tests of every model, and the time column of its csv result.
#ifndef KSV_TEST_PROGRAM_RUN_H
#define KSV_TEST_PROGRAM_RUN_H

#include <string>
#include <vector>

#include "process.h"

namespace ksv_test {

/* The first field of every row of a csv result; a test failure when the header line does not
 * begin with the time column. */
std::vector<double> csvTimes(const std::string& csv);

/* A model program with a fresh working directory. The start-value file shipped next to the
 * program is read once; writeInit puts a copy, as is or with one edit, into the directory under
 * the name the program reads by default. */
class ProgramRun {
 public:
  /* program: the program's path; model: the model's name, which names its files
   * ("<model>_init.xml", "<model>_res.csv"). */
  ProgramRun(std::string program, std::string model);

  const std::string& program() const { return program_; }
  /* The text of the shipped start-value file. */
  const std::string& shipped() const { return shipped_; }
  /* The shipped text with the first occurrence of from replaced by to; a test failure, and
   * the text unchanged, when from is not in it. */
  std::string shippedWith(const std::string& from, const std::string& to) const;
  /* Writes "<model>_init.xml" into the directory: the shipped text, edited as shippedWith
   * does when from is given. */
  void writeInit(const std::string& from = "", const std::string& to = "") const;
  /* Writes text as "<model>_init.xml" into the directory. */
  void writeInitText(const std::string& text) const;

  /* Runs the program in the directory with args, env entries added to its environment; killed
   * after timeoutSeconds when above 0 (see ProcessOptions). */
  ProcessResult run(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, unsigned timeoutSeconds = 0) const;

  /* The content of a file in the directory (empty when it cannot be read), and whether it
   * exists. */
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  /* The content of the csv result under its default name, "<model>_res.csv". */
  std::string result() const;

  TempDir dir;

 private:
  std::string initName() const { return model_ + "_init.xml"; }

  std::string program_, model_, shipped_;
};

}  // namespace ksv_test

#endif
