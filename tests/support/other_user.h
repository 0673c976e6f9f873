// Another user than the one the tests run as, for files and folders that only it may reach.
#ifndef KSV_TEST_OTHER_USER_H
#define KSV_TEST_OTHER_USER_H

#include <sys/types.h>

#include <string>

namespace ksv_test {

/* The other user and its group ("nobody" on most systems). */
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

/* Empty when the tests can take kOtherUser here: a forked child gives a file of its own to that
 * user and group and becomes that user. Else why not: only root may, and a user namespace that
 * maps no other id (a rootless container, a build sandbox) has none to take. */
std::string otherUserUnavailable();

}  // namespace ksv_test

#endif
