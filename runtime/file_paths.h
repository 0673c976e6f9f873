/* Where opening a file for writing leads once the symbolic links on the way are followed, also
 * to a file that does not exist yet, and whether that open would succeed, asked without writing
 * anything. */
#ifndef FILE_PATHS_H
#define FILE_PATHS_H

#include <sys/types.h>

#include <string>

/* Links followed at most on the way to one file, as many as the system's own resolution takes. */
constexpr int kMaxLinksFollowed = 40;

/* A file as the system tells files apart: an existing one by its device and inode, which all
 * its names share; one not written yet by the device and inode of the folder that would take it
 * and its name there. */
struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  std::string newName;  // empty for an existing file
  bool operator==(const FileKey&) const = default;
};

/* Where an open for writing would write. error is 0 when the open gets that far, and key then
 * names the existing file of any kind it opens (also one it may not write) or the file it
 * creates, and type is the existing file's type (the S_IFMT bits of its mode; 0 for a file
 * not written yet); else error is the error number the open fails with on the way (a folder
 * that is missing or may not be searched, more than kMaxLinksFollowed links, a name of PATH_MAX
 * or more characters, a name or link target that ends in "/", "." or ".." and so names a
 * folder), and key is empty. */
struct WrittenFile {
  int error = 0;
  FileKey key;
  mode_t type = 0;
};

/* Where fopen(name, "w") would write, reached as the open reaches it: from the working directory
 * (never through its absolute path), every component looked up in turn, every link counted and
 * followed from its own folder. */
WrittenFile writtenFile(const std::string& name);

/* 0 when fopen(name, "w") could open name (an existing file replaced, a missing one created),
 * else the error number it would fail with: on the way there as writtenFile tells, then the
 * file's or its folder's own refusal. Creates, opens and changes nothing that could be noticed:
 * a FIFO counts as writable without being opened, since opening it would wait for or release a
 * reader. */
int creationError(const std::string& name);

#endif
