/* Closing a written stdio stream so that a write that failed, also one still in the stream's
 * buffer, is not taken for a complete file. */
#ifndef STREAM_CLOSE_H
#define STREAM_CLOSE_H

#include <cstdio>

/* Flushes and closes file: 0 when every write, the flush and the close succeeded, else the error
 * number of the first that failed (EIO when the system left none). */
int closeStream(FILE* file);

#endif
