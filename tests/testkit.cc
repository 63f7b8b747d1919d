#include "tests/testkit.h"

namespace zem::testing {

Rig::Rig() { armlog(sys, dosdir()); }

std::string Rig::dosdir() const { return dospath(tmp.path()); }

std::vector<std::string> Rig::log() const {
  std::string p = tmp.path() + "/zemplaro.err";
  if (!exists(p)) return {};
  return lines(readfile(p));
}

void armlog(Sys& sys, const std::string& dosdir) {
  sys.err.logpath = dosdir + "\\zemplaro.err";
  sys.err.errfile = kFileLog;
  sys.err.errlimit = 1000000;
  sys.err.errrow = 22;
  sys.err.errcol = 1;
  sys.err.errcount = 0;
  sys.err.trap = TrapMode::kOrdinary;
}

}  // namespace zem::testing
