/*
 * Sets up a test's run state with its error log in the temporary directory, and reads that log
 * back as lines.
 */
#include "tests/testkit.h"

#include "core/errortrap.h"

namespace zem::testing {

Rig::Rig() { armlog(sys, dosdir()); }

std::string Rig::dosdir() const { return dospath(tmp.path()); }

std::vector<std::string> Rig::log() const {
  std::string p = tmp.path() + "/zemplaro.err";
  if (!exists(p)) return {};
  return lines(readfile(p));
}

void armlog(Sys& sys, const std::string& dosdir) {
  errorsettings(sys, dosdir);
  armordinary(sys);
}

}  // namespace zem::testing
