// Symbolic link chains followed by hand, so that a link to a file not written yet leads to it.
#include "file_paths.h"

#include <deque>
#include <system_error>

namespace fs = std::filesystem;

std::optional<fs::path> resolvedPath(const std::string& name) {
  std::error_code error;
  const fs::path start = fs::absolute(name, error);
  if (error) return std::nullopt;
  std::deque<fs::path> pending(start.begin(), start.end());
  fs::path reached = "/";
  int links = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part == "/") {
      reached = "/";
    } else if (part == "..") {
      reached = reached.parent_path();
    } else if (!part.empty() && part != ".") {
      fs::path next = reached / part;
      if (!fs::is_symlink(fs::symlink_status(next, error))) {
        reached = std::move(next);
        continue;
      }
      if (++links > kMaxLinksFollowed) return std::nullopt;
      const fs::path target = fs::read_symlink(next, error);
      if (error) return std::nullopt;
      // An absolute target begins with "/" and so starts again from the root.
      pending.insert(pending.begin(), target.begin(), target.end());
    }
  }
  return reached;
}
