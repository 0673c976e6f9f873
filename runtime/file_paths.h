/* Where a file name leads once its symbolic links are followed, also for a file that does not
 * exist yet, and whether a file could be opened for writing, asked without writing anything. */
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
 * else the error number it would fail with: the folders on the way are asked of the system as
 * the open will ask, so "nodir/.." fails where nodir is missing; a name or a link target that
 * ends in "/", "." or ".." names a folder. Creates, opens and changes nothing that could be
 * noticed: a FIFO counts as writable without being opened, since opening it would wait for or
 * release a reader. */
int creationError(const std::string& name);

#endif
