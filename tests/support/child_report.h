// A piece of work done in a forked child, so that what it changes of the process (user ids,
// namespaces, mounts) never reaches the test; the child reports back in text.
#ifndef KSV_TEST_CHILD_REPORT_H
#define KSV_TEST_CHILD_REPORT_H

#include <functional>
#include <string>

namespace ksv_test {

/* The text work returns in a forked child, which then ends without returning into the test.
 * Throws std::runtime_error when the child cannot be forked or ends without a report. */
std::string reportOfChild(const std::function<std::string()>& work);

/* Writes the whole text to fd; false when a write fails. */
bool writeAll(int fd, const std::string& text);

}  // namespace ksv_test

#endif
