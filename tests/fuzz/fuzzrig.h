// What the fuzz targets share: a private temp directory that the process
// works in, and the platform of a run over it (host files, a virtual screen,
// no keys, the listing stand-in, no program replacement).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/errortrap.h"
#include "core/runstate.h"
#include "platform/dosfiles.h"
#include "tests/fakes.h"

namespace zem::fuzz {

struct FuzzRig {
  FuzzRig() {
    // In memory where the host has it: a whole run makes and removes files.
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zfuzz.XXXXXX" : "/tmp/zfuzz.XXXXXX";
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
    dir = tmpl;
    errorsettings(sys, dospath(dir), 2000000000L);  // a fuzz run is never ended by its failures
    armordinary(sys);
  }
  ~FuzzRig() {
    if (chdir("/") == 0) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  FuzzRig(const FuzzRig&) = delete;
  FuzzRig& operator=(const FuzzRig&) = delete;
  Platform platform() { return Platform{fs, screen, kbd, shell, exec}; }

  std::string dir;
  HostFileSystem fs;
  ScreenModel screen;
  ScriptedKeyboard kbd;
  ListingInterpreter shell{fs};
  RecordingReplacer exec;
  Sys sys{platform()};
};

// Ends the fuzz run with a message when an invariant does not hold.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace zem::fuzz
