// Whether the other user can be taken, found out by taking it in a forked child.
#include "other_user.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "child_report.h"

namespace ksv_test {
namespace {

// The child's report when it became the other user (a report is never empty).
constexpr const char* kTaken = "taken";

}  // namespace

std::string otherUserUnavailable() {
  // The answer holds for the whole process.
  static const std::string why = [] {
    const std::string report = reportOfChild([]() -> std::string {
      const auto failed = [](const char* step) {
        return "user " + std::to_string(kOtherUser) + " cannot be taken here: " + step + ": " +
               std::strerror(errno);
      };
      std::string name = (std::filesystem::temp_directory_path() / "ksv-other-user-XXXXXX");
      const int fd = ::mkstemp(name.data());
      if (fd < 0) return failed("mkstemp");
      const bool given = ::fchown(fd, kOtherUser, kOtherGroup) == 0;
      const std::string chownFailure = given ? "" : failed("chown");
      ::close(fd);
      std::remove(name.c_str());
      if (!given) return chownFailure;
      if (::setgroups(0, nullptr) != 0) return failed("setgroups");
      if (::setgid(kOtherGroup) != 0) return failed("setgid");
      if (::setuid(kOtherUser) != 0) return failed("setuid");
      return kTaken;
    });
    return report == kTaken ? std::string() : report;
  }();
  return why;
}

}  // namespace ksv_test
