/* Where opening a file for writing leads once the symbolic links on the way are followed, also
 * to a file that does not exist yet, and whether that open would succeed, asked without writing
 * anything. */
#ifndef FILE_PATHS_H
#define FILE_PATHS_H

#include <filesystem>
#include <optional>
#include <string>

/* Links followed at most on the way to one file, as many as the system's own resolution takes. */
constexpr int kMaxLinksFollowed = 40;

/* The absolute path that name reaches with every symbolic link on the way followed, relative
 * targets from the link's folder, and a last link whose target does not exist yet followed to
 * that target; "." and ".." are taken as they stand where nothing exists. Empty when more than
 * kMaxLinksFollowed links are on the way (a loop) or the working directory is unknown. */
std::optional<std::filesystem::path> resolvedPath(const std::string& name);

/* 0 when fopen(name, "w") could open name (an existing file replaced, a missing one created),
 * else the error number it would fail with: on the way there, which is the open's own (every
 * component looked up in turn from the working directory, every link counted and followed from
 * its own folder), as a folder that is missing or may not be searched, more than
 * kMaxLinksFollowed links, a name of PATH_MAX or more characters, a name or link target that
 * ends in "/", "." or ".." and so names a folder; then the file's or its folder's own refusal.
 * Creates, opens and changes nothing that could be noticed: a FIFO counts as writable without
 * being opened, since opening it would wait for or release a reader. */
int creationError(const std::string& name);

#endif
