// A program run where one folder takes no new file, not even from root: a read-only mount of
// the folder onto itself, in a mount namespace that only the run sees.
#ifndef KSV_TEST_READ_ONLY_FOLDER_H
#define KSV_TEST_READ_ONLY_FOLDER_H

#include <string>
#include <vector>

#include "process.h"

namespace ksv_test {

struct ConfinedRun {
  /* Why no such namespace could be made here; empty when the program ran. */
  std::string unavailable;
  ProcessResult result;
};

/* Runs program with args (as runProcess does, in options.workDir) in a forked child that first
 * makes a mount namespace of its own and binds folder onto itself read-only there: as root a
 * namespace of mounts alone, otherwise, or where root may not make one, together with a user
 * namespace that maps the caller's ids onto themselves. Nothing of it is seen outside the child.
 * Throws std::runtime_error when the child cannot be forked or the program not started. */
ConfinedRun runWithReadOnlyFolder(const std::string& folder, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const ProcessOptions& options);

}  // namespace ksv_test

#endif
