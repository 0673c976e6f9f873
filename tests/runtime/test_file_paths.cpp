// Where a file name leads through chains of symbolic links, also to files that do not exist
// yet, and the probe of a file to be written, held against what opening it really gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_paths.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using ksv_test::readFile;
using ksv_test::TempWorkDir;
using ksv_test::writeFile;

// Every entry below the working directory with its kind, link target or content.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
    const std::string name = e.path().string();
    if (e.is_symlink())
      entries[name] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      entries[name] = "file " + readFile(name);
    else
      entries[name] = "other";
  }
  return entries;
}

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

// The probe gives the error number that opening the name for writing then gives, and creates
// and changes nothing itself. The system takes ".." after a folder that does not exist for an
// error, and a name or link target ending in "/", "." or ".." for a folder.
TEST(CreationError, AgreesWithTheOpenAndChangesNothing) {
  const char* const names[] = {
      "new.plt",      "existing",        "nodir/x.plt",     "folder",
      "loop",         "loop/x",          "into_nowhere",    "to_new",
      "to_existing",  "to_folder/x.plt", "new.plt/",        "existing/x",
      "folder/",      "",                "/dev/null",       "nodir/../x.plt",
      "new.plt/.",    "to_nodir",        "folder/../x.plt", "folder/.",
      "folder/..",    "existing/",       "existing/.",      ".",
      "/",            "into_gone",       "to_existing_dir", "to_folder_dot",
      "to_up/x.plt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const TempWorkDir work;
    writeFile("existing", "earlier");
    fs::create_directory("folder");
    fs::create_symlink("loop", "loop");
    fs::create_symlink("nodir/x.plt", "into_nowhere");
    fs::create_symlink("fresh.plt", "to_new");
    fs::create_symlink("existing", "to_existing");
    fs::create_symlink("folder", "to_folder");
    fs::create_symlink("nodir/", "to_nodir");
    fs::create_symlink("nodir/../x.plt", "into_gone");
    fs::create_symlink("existing/", "to_existing_dir");
    fs::create_symlink("folder/.", "to_folder_dot");
    fs::create_symlink("folder/..", "to_up");
    const auto before = snapshot();
    const int probed = creationError(name);
    EXPECT_EQ(snapshot(), before);
    errno = 0;
    FILE* opened = std::fopen(name, "w");
    const int error = opened != nullptr ? 0 : errno;
    if (opened != nullptr) std::fclose(opened);
    EXPECT_EQ(probed, error) << std::strerror(probed) << " / " << std::strerror(error);
  }
}

// Opening a FIFO would release a reader that waits for a writer, which would then read an
// empty file; the probe leaves it alone.
TEST(CreationError, AFifoIsWritableWithoutBeingOpened) {
  const TempWorkDir work;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(creationError("fifo"), 0);
  // A writer that came and went would leave the reader at the end of the stream.
  pollfd p{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "revents " << p.revents;
  ::close(reader);
}

}  // namespace
