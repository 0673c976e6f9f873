// Where a file name leads through chains of symbolic links, also to files that do not exist
// yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "file_paths.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using ksv_test::TempWorkDir;

TEST(ResolvedPath, FollowsEveryLinkAlsoToFilesNotWrittenYet) {
  const TempWorkDir work;
  const fs::path here = fs::canonical(work.path());
  fs::create_directory("sub");
  fs::create_symlink("target", "dangling");
  fs::create_symlink("dangling", "chain");
  fs::create_symlink("../target", "sub/up");  // relative to the link's own folder
  fs::create_symlink(".", "self");
  fs::create_symlink(here / "target", "absolute");
  fs::create_symlink("sub", "folder");
  fs::create_symlink("loop", "loop");
  fs::create_symlink("pong", "ping");
  fs::create_symlink("ping", "pong");
  struct Case {
    std::string name;
    std::string reached;  // relative to the working directory; empty when none is reached
  };
  const Case cases[] = {
      {"target", "target"},
      {"dangling", "target"},
      {"chain", "target"},
      {"sub/up", "target"},
      {"self/self/target", "target"},
      {"absolute", "target"},
      {"folder/up", "target"},
      {"self/folder/../dangling", "target"},
      {"sub/../sub/./x", "sub/x"},
      {(here / "sub/new").string(), "sub/new"},
      {"loop", ""},
      {"ping", ""},
      {"self/loop/x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<fs::path> reached = resolvedPath(c.name);
    if (c.reached.empty()) {
      EXPECT_FALSE(reached.has_value()) << *reached;
    } else {
      ASSERT_TRUE(reached.has_value());
      EXPECT_EQ(*reached, here / c.reached);
    }
  }
}

// A chain as long as the bound is no loop; one link more is taken for one.
TEST(ResolvedPath, ChainsAreFollowedUpToTheBound) {
  const TempWorkDir work;
  const fs::path here = fs::canonical(work.path());
  const auto link = [](int i) { return "l" + std::to_string(i); };
  for (int i = 1; i <= kMaxLinksFollowed; ++i)
    fs::create_symlink(i == 1 ? std::string("end") : link(i - 1), link(i));
  EXPECT_EQ(resolvedPath(link(kMaxLinksFollowed)), here / "end");
  fs::create_symlink(link(kMaxLinksFollowed), "one_more");
  EXPECT_FALSE(resolvedPath("one_more").has_value());
}

}  // namespace
