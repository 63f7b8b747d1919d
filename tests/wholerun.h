// Whole runs of the program in the test kit's working directory (for the
// tests of the program's top).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/zemplaro.h"
#include "tests/testkit.h"

namespace zem::testing {

// The working directory as the reader leaves it, but for zemplaro.cfg: the
// output directory "out", zemplaro.rbo naming the reader's directory
// "reader" (which holds reader.exe), and a two-line zemplaro.chn.
inline void readerworkdir() {
  makedir("out");
  makedir("reader");
  writefile("reader/reader.exe", "#!/bin/sh\n");
  writefile("zemplaro.rbo", crlf({"reader"}));
  writefile("zemplaro.chn", crlf({"chain one", "chain two"}));
}

// Runs the program with the command tail `tail` on the rig's platform, then
// goes back to the rig's directory, which the return to the reader changed.
inline Outcome wholerun(Rig& rig, const std::string& tail) {
  Outcome out = zemplaro(rig.platform(), tail);
  std::filesystem::current_path(rig.tmp.path());
  return out;
}
// The same with `cfg` written as zemplaro.cfg first, line by line.
inline Outcome wholerun(Rig& rig, const std::vector<std::string>& cfg, const std::string& tail) {
  writefile("zemplaro.cfg", crlf(cfg));
  return wholerun(rig, tail);
}

}  // namespace zem::testing
