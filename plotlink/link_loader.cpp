// Finds and loads the plot link module: beside the program (<program dir>/../lib/ksv, as in
// the build tree), else in the installation. Only absolute paths fixed at build time or taken
// from the program's own location are tried; nothing from the environment or the working
// directory.
#include "link_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

/* The module's path below a program's prefix, and the installation's copy. */
constexpr const char* kModuleBelowPrefix = KSV_PLOTLINK_RELATIVE_PATH;
constexpr const char* kInstalledModule = KSV_PLOTLINK_INSTALLED_PATH;

std::atomic<const PlotLinkTable*> loaded{nullptr};

/* The prefix of the running program: the directory above the one that holds it. */
std::string programPrefix() {
  std::vector<char> path(PATH_MAX + 1);
  const ssize_t length = readlink("/proc/self/exe", path.data(), PATH_MAX);
  if (length <= 0) return {};
  std::string program(path.data(), static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash) + "/..";
}

/* The table of the module at path; null with the reason in why when it does not load. */
const PlotLinkTable* openModule(const std::string& path, std::string& why) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    why = dlerror();
    return nullptr;
  }
  // The module stays loaded for the rest of the process: Qt must not be unloaded.
  const auto entry = reinterpret_cast<PlotLinkEntry>(dlsym(handle, kPlotLinkEntry));
  const PlotLinkTable* table = entry ? entry() : nullptr;
  if (!table || table->version != kPlotLinkTableVersion) {
    why = path + ": not a plot link module of this build";
    return nullptr;
  }
  return table;
}

const PlotLinkTable* findModule() {
  std::vector<std::string> candidates;
  const std::string prefix = programPrefix();
  if (!prefix.empty()) candidates.push_back(prefix + "/" + kModuleBelowPrefix);
  candidates.emplace_back(kInstalledModule);
  std::string reasons;
  for (const std::string& path : candidates) {
    std::string why;
    if (const PlotLinkTable* table = openModule(path, why)) return table;
    reasons += "\n  " + why;
  }
  std::fprintf(stderr, "simulation runtime: error, could not load the plot viewer link:%s\n",
               reasons.c_str());
  std::fflush(stderr);
  return nullptr;
}

}  // namespace

const PlotLinkTable* loadPlotLink() {
  static std::once_flag once;
  std::call_once(once, [] { loaded = findModule(); });
  return loaded;
}

const PlotLinkTable* loadedPlotLink() { return loaded; }
