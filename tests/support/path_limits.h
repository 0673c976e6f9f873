// Names and links at the system's limits on the way to a file: chains of symbolic links as
// long as a lookup may follow, and names as long as a path may be.
#ifndef KSV_TEST_PATH_LIMITS_H
#define KSV_TEST_PATH_LIMITS_H

#include <climits>
#include <filesystem>
#include <string>

namespace ksv_test {

/* Links a lookup follows at most; one more fails it with "Too many levels of symbolic links". */
constexpr int kSystemLinkBound = 40;

/* Makes the links prefix1 ... prefixN in folder, each a relative link to the one before it and
 * prefix1 to end: a lookup of prefixN follows N links to end. */
inline void makeLinkChain(const std::string& folder, const std::string& prefix, int count,
                          const std::string& end) {
  for (int i = 1; i <= count; ++i)
    std::filesystem::create_symlink(i == 1 ? end : prefix + std::to_string(i - 1),
                                    folder + "/" + prefix + std::to_string(i));
}

/* The last component of nameOfLength's names: short, so that only the whole name is long. */
constexpr size_t kShortLastName = 200;

/* A relative name of length characters ("./" repeated, then a last component of about
 * kShortLastName "x"), which names a file in the working directory. */
inline std::string nameOfLength(size_t length) {
  const size_t hops = (length - kShortLastName) / 2;
  std::string name;
  for (size_t i = 0; i < hops; ++i) name += "./";
  return name + std::string(length - name.size(), 'x');
}

/* The file nameOfLength(length) names. */
inline std::string lastOfNameOfLength(size_t length) {
  const std::string name = nameOfLength(length);
  return name.substr(name.rfind('/') + 1);
}

}  // namespace ksv_test

#endif
