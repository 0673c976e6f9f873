// Closing a written stdio stream with every failed write, flush and close reported.
#include "stream_close.h"

#include <cerrno>

int closeStream(FILE* file) {
  int error = 0;
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}
