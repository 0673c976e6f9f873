// Command-line flag lookup: exact matches of "-" + name over all arguments.
#include "options.h"

#include <cstring>

namespace {

// An empty argument fails the dash test first, so arg + 1 is only read past a real first
// character; the rest must equal name exactly, so "-vv" does not set "v".
bool isFlag(const char* arg, const char* name) {
  return arg[0] == '-' && std::strcmp(arg + 1, name) == 0;
}

}  // namespace

int flagSet(const char* name, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (isFlag(argv[i], name)) return 1;
  }
  return 0;
}

std::optional<std::string> getFlagValue(const char* name, int argc, char** argv) {
  // The loop stops one short of the end so that argv[i + 1] always exists; only the first
  // occurrence counts, so "-r a -r b" gives "a".
  for (int i = 0; i + 1 < argc; ++i) {
    if (isFlag(argv[i], name)) return std::string(argv[i + 1]);
  }
  return std::nullopt;
}

std::optional<std::string> getOption(const char* name, int argc, char** argv) {
  const size_t nameLength = std::strlen(name);
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    const char* eq = std::strchr(arg, '=');
    if (eq == nullptr || arg[0] != '-') continue;
    // eq - arg - 1 is the length between the dash and the first '='; for "-lv=3" and name "lv"
    // that is 3 - 0 - 1 = 2, which matches, giving "3".
    if (static_cast<size_t>(eq - arg - 1) == nameLength &&
        std::strncmp(arg + 1, name, nameLength) == 0) {
      return std::string(eq + 1);
    }
  }
  return std::nullopt;
}
