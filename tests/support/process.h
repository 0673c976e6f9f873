// Runs a program as a child process (posix_spawn with an argument vector, no shell) and
// collects its standard output, standard error and exit status, for end-to-end tests.
#ifndef KSV_TEST_PROCESS_H
#define KSV_TEST_PROCESS_H

#include <string>
#include <vector>

namespace ksv_test {

struct ProcessResult {
  /* The exit status (0..255) when the program exited, else -1. */
  int exitStatus = -1;
  /* The signal that ended the program, else 0. */
  int signal = 0;
  /* True when the program outlived ProcessOptions::timeoutSeconds and was killed. */
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct ProcessOptions {
  /* Working directory of the child; empty keeps the current one. */
  std::string workDir;
  /* "NAME=value" entries added to (or replacing in) the inherited environment. */
  std::vector<std::string> env;
  /* When above 0: the program and the processes it started (its process group) are killed
   * when they still hold its output open after this many seconds, so that a hang fails the
   * test instead of stalling it. */
  unsigned timeoutSeconds = 0;
  /* Starts the program with its standard input closed instead of on /dev/null, so that the
   * first file it opens gets descriptor 0. */
  bool closedInput = false;
};

/* Runs program with args (argv[0] is program itself) and waits for it, or kills it at its
 * timeout (timedOut, with what it wrote until then). Standard input is /dev/null unless
 * closedInput. Throws std::runtime_error when the program cannot be started. */
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

/* A fresh empty directory under $TMPDIR (or /tmp), removed with its content when
 * the object goes away. */
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /* path() + "/" + name */
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

/* A fresh TempDir that is the current directory while the object lives; the previous
 * current directory comes back before the directory is removed. */
class TempWorkDir {
 public:
  TempWorkDir();
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::string& path() const { return dir_.path(); }

 private:
  std::string previous_;
  TempDir dir_;
};

/* The whole content of a file; empty when it cannot be read. */
std::string readFile(const std::string& path);
/* Writes text to a file, replacing it. */
void writeFile(const std::string& path, const std::string& text);

}  // namespace ksv_test

#endif
