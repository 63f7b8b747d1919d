// What the tests share: a temporary working directory with the whole fake
// platform around it (host files with fault injection, a virtual screen, a
// scripted keyboard, the listing interpreter, a recording program replacer)
// and a run's state over it.
#pragma once

#include <string>
#include <vector>

#include "core/sys.h"
#include "tests/fakes.h"
#include "tests/tempfiles.h"

namespace zem::testing {

class Rig {
 public:
  Rig();
  TempDir tmp;
  HostFileSystem host;
  FaultyFileSystem fs{host};
  ScreenModel screen;
  ScriptedKeyboard kbd;
  ListingInterpreter shell{fs};
  RecordingReplacer exec;
  Platform platform() { return Platform{fs, screen, kbd, shell, exec}; }
  // A Sys with the error settings of a run in place (log in the temp dir)
  // and the ordinary trap armed.
  Sys sys{platform()};

  // The temp directory in DOS form ("C:\tmp\...").
  std::string dosdir() const;
  // The lines of the error log (empty when there is none).
  std::vector<std::string> log() const;
};

// Puts the error settings of a run into `sys`, with the log in `dosdir`.
void armlog(Sys& sys, const std::string& dosdir);

}  // namespace zem::testing
