// An argument vector for tests that call the command-line readers and the start-up directly.
#ifndef KSV_TEST_ARGV_H
#define KSV_TEST_ARGV_H

#include <string>
#include <vector>

namespace ksv_test {

/* An argument vector that owns its texts; argv() ends with a null pointer like main's. */
struct Args {
  explicit Args(std::vector<std::string> a) : texts(std::move(a)) {
    for (std::string& t : texts) ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> texts;
  std::vector<char*> ptrs;
};

}  // namespace ksv_test

#endif
