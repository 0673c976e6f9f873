// The way an open for writing takes to its file through chains of symbolic links, also to files
// that do not exist yet: names held against what opening them really gives, and pairs of names
// against the file the system makes of them, from an ordinary working directory, from one deeper
// than PATH_MAX and from one under a parent that the user may not search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deep_work_dir.h"
#include "file_paths.h"
#include "other_user.h"
#include "path_limits.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using ksv_test::kOtherGroup;
using ksv_test::kOtherUser;
using ksv_test::kSystemLinkBound;
using ksv_test::nameOfLength;
using ksv_test::readFile;
using ksv_test::TempWorkDir;
using ksv_test::writeFile;

// A parent only its owner may search.
constexpr fs::perms kPrivate = fs::perms::owner_all;
// A folder its owner may read and write but not search, and one it may not write.
constexpr fs::perms kUnsearchable = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kUnwritable = fs::perms::owner_read | fs::perms::owner_exec;

enum class Place { plain, deep, privateParent };

// The test name's part for each place.
const char* describe(Place place) {
  switch (place) {
    case Place::plain:
      return "OrdinaryWorkingDirectory";
    case Place::deep:
      return "WorkingDirectoryDeeperThanPathMax";
    case Place::privateParent:
      return "UnderAParentOnlyAnotherUserMaySearch";
  }
  return "";
}

void PrintTo(Place place, std::ostream* os) { *os << describe(place); }

// A fresh working directory at place, as the current directory while the object lives; under
// the private parent the effective user is another one. unavailable says why there is none.
class Standing {
 public:
  explicit Standing(Place place) {
    if (place == Place::deep) deep_.emplace();
    if (place != Place::privateParent) return;
    unavailable = ksv_test::otherUserUnavailable();
    if (!unavailable.empty()) return;
    fs::create_directories("private/work");
    fs::permissions("private", kPrivate);
    fs::current_path("private/work");
    switched_ = ::chown(".", kOtherUser, kOtherGroup) == 0 && ::setegid(kOtherGroup) == 0 &&
                ::seteuid(kOtherUser) == 0;
    if (switched_) return;
    const std::string why = std::string("becoming another user: ") + std::strerror(errno);
    if (::setegid(0) != 0) std::perror("back to root's group");
    throw std::runtime_error(why);
  }
  ~Standing() {
    if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::perror("back to root");
  }
  Standing(const Standing&) = delete;
  Standing& operator=(const Standing&) = delete;

  std::string unavailable;

 private:
  TempWorkDir work_;
  std::optional<ksv_test::DeepWorkDir> deep_;
  bool switched_ = false;
};

// Each table runs once from each place.
class FromEachPlace : public ::testing::TestWithParam<Place> {};

// The files, folders and links the names of the tables go through, in the working directory.
void layOut() {
  writeFile("existing", "earlier");
  fs::create_hard_link("existing", "hard");
  for (const char* folder : {"folder", "sub", "x.plt", "b", "closed", "unwritable"})
    fs::create_directory(folder);
  fs::permissions("closed", kUnsearchable);
  fs::permissions("unwritable", kUnwritable);
  const std::pair<const char*, const char*> links[] = {
      {"loop", "loop"},
      {"into_nowhere", "nodir/x.plt"},
      {"to_new", "fresh.plt"},
      {"to_existing", "existing"},
      {"to_folder", "sub"},
      {"to_nodir", "nodir/"},
      {"into_gone", "nodir/../x.plt"},
      {"to_existing_dir", "existing/"},
      {"to_folder_dot", "folder/."},
      {"to_up", "folder/.."},
      {"sub/to_x", "x.plt"},  // sub/x.plt, a new file; x.plt here is a folder
      {"sub/up", "../new.dat"},
      {"here", "."},
      {"res.csv", "new.dat"},
      {"prof", "new.dat"},
      {"dl", "b"},
  };
  for (const auto& [name, target] : links) fs::create_symlink(target, name);
  // l40 and dl/c39 follow 40 links to a new file, l41 and dl/c40 one link more; f40/x.plt
  // follows 40 links all in folder positions, f41/x.plt one more.
  ksv_test::makeLinkChain(".", "l", kSystemLinkBound + 1, "end");
  ksv_test::makeLinkChain("b", "c", kSystemLinkBound, "end");
  ksv_test::makeLinkChain(".", "f", kSystemLinkBound + 1, "sub");
}

// Every entry below the working directory with its kind, link target or content.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e :
       fs::recursive_directory_iterator(".", fs::directory_options::skip_permission_denied)) {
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

// The probe gives the error number that opening the name for writing then gives, and creates
// and changes nothing itself; where the way to the file fails, so does the look-up of the file
// written. The system takes ".." after a folder that does not exist for an error, a name or link
// target ending in "/", "." or ".." for a folder, and counts every link it follows, in folders
// too, against its bound.
TEST_P(FromEachPlace, CreationErrorAgreesWithTheOpenAndChangesNothing) {
  const std::vector<std::string> names = {
      "new.plt", "existing", "nodir/x.plt", "folder", "loop", "loop/x", "into_nowhere", "to_new",
      "to_existing", "to_folder/x.plt", "new.plt/", "existing/x", "folder/", "", "/dev/null",
      "nodir/../x.plt", "new.plt/.", "to_nodir", "folder/../x.plt", "folder/.", "folder/..",
      "existing/", "existing/.", ".", "/", "into_gone", "to_existing_dir", "to_folder_dot",
      "to_up/x.plt", "sub/to_x", "closed/x.plt", "closed/", "closed/.", "unwritable/x.plt", "loop/",
      "/proc/self/cwd/new.plt", "here/here/new.plt",
      // The bound on links, directly, through a link to a folder, and in folder positions only.
      "l40", "l41", "dl/c39", "dl/c40", "f40/x.plt", "f41/x.plt",
      // A name too long for a folder, and the bound on a whole name, however short its parts.
      std::string(NAME_MAX, 'n'), std::string(NAME_MAX + 1, 'n'), nameOfLength(PATH_MAX - 1),
      nameOfLength(PATH_MAX)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 80));
    const Standing standing(GetParam());
    if (!standing.unavailable.empty()) GTEST_SKIP() << standing.unavailable;
    layOut();
    const auto before = snapshot();
    const int probed = creationError(name);
    const WrittenFile written = writtenFile(name);
    EXPECT_EQ(snapshot(), before);
    struct stat found {};
    const mode_t type = ::stat(name.c_str(), &found) == 0 ? found.st_mode & S_IFMT : 0;
    errno = 0;
    FILE* opened = std::fopen(name.c_str(), "w");
    const int error = opened != nullptr ? 0 : errno;
    if (opened != nullptr) std::fclose(opened);
    EXPECT_EQ(probed, error) << std::strerror(probed) << " / " << std::strerror(error);
    if (written.error != 0) {
      EXPECT_EQ(written.error, error) << std::strerror(written.error);
    } else {
      EXPECT_EQ(written.type, type);
    }
  }
}

// Two names are one file to the check exactly when the system makes them one: the file created
// through the first is the file the second then opens. Links to a file not written yet lead to
// it from the link's own folder, also where the working directory has no path.
TEST_P(FromEachPlace, TwoNamesAreOneFileWhereTheSystemMakesThemOne) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"res.csv", "prof", true},
      {"res.csv", "new.dat", true},
      {"sub/up", "prof", true},
      {"here/here/new.dat", "res.csv", true},
      {"/proc/self/cwd/new.dat", "prof", true},
      {"to_folder/new.dat", "sub/new.dat", true},
      {"folder/../new.dat", "new.dat", true},
      {"dl/c39", "b/end", true},
      {"existing", "hard", true},
      {"to_existing", "here/hard", true},
      {"res.csv", "sub/new.dat", false},
      {"new.dat", "other.dat", false},
      {"existing", "new.dat", false},
      {"sub/to_x", "x.plt/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    const Standing standing(GetParam());
    if (!standing.unavailable.empty()) GTEST_SKIP() << standing.unavailable;
    layOut();
    const WrittenFile first = writtenFile(c.first);
    const WrittenFile second = writtenFile(c.second);
    ASSERT_EQ(first.error, 0) << std::strerror(first.error);
    ASSERT_EQ(second.error, 0) << std::strerror(second.error);
    FILE* created = std::fopen(c.first, "w");
    ASSERT_NE(created, nullptr) << std::strerror(errno);
    std::fclose(created);
    struct stat a {}, b {};
    const bool one = ::stat(c.first, &a) == 0 && ::stat(c.second, &b) == 0 &&
                     a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    EXPECT_EQ(one, c.same) << "the system's answer";
    EXPECT_EQ(first.key == second.key, one);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, FromEachPlace,
                         ::testing::Values(Place::plain, Place::deep, Place::privateParent),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return std::string(describe(info.param));
                         });

// Opening a FIFO would release a reader that waits for a writer, which would then read an
// empty file; the probe leaves it alone.
TEST(CreationError, AFifoIsWritableWithoutBeingOpened) {
  const TempWorkDir work;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(creationError("fifo"), 0);
  EXPECT_EQ(writtenFile("fifo").type, mode_t{S_IFIFO});
  // A writer that came and went would leave the reader at the end of the stream.
  pollfd p{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "revents " << p.revents;
  ::close(reader);
}

}  // namespace
