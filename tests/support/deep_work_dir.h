// A working directory deeper than PATH_MAX, which no single path can name, so that a program or
// a function that needs the absolute path of the working directory cannot have it.
#ifndef KSV_TEST_DEEP_WORK_DIR_H
#define KSV_TEST_DEEP_WORK_DIR_H

namespace ksv_test {

/* A chain of folders below the working directory, made, entered and removed one folder at a
 * time; the current directory at its end while the object lives. Throws std::runtime_error when
 * a folder cannot be made or entered. */
class DeepWorkDir {
 public:
  DeepWorkDir();
  /* Removes the chain with all it holds, and returns to the directory it was made in. */
  ~DeepWorkDir();
  DeepWorkDir(const DeepWorkDir&) = delete;
  DeepWorkDir& operator=(const DeepWorkDir&) = delete;

 private:
  // Removes the folders made so far, from the deepest up, and returns to the start.
  void leave();

  int levels_ = 0;
  int start_ = -1;  // the directory it was made in
};

}  // namespace ksv_test

#endif
