// A whole run over a fuzzed group file: start-up, presort (unless the first
// byte is odd), the pass, the fix-ups and joins, "-QV" end. The run ends in
// order, the group file is still there, and no scratch file is left.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/zemplaro.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

namespace {

void put(const char* name, const void* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  fuzz::require(f != nullptr, "cannot write a fixture file");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Removes everything below `dir` (results, subdirectories that odd names made).
void clear(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string p = dir + "/" + n;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      clear(p);
      rmdir(p.c_str());
    } else {
      unlink(p.c_str());
    }
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzRig rig;
  if (size == 0) return 0;
  clear(rig.dir);
  mkdir("out", 0700);
  static const char kCfg[] = "out\\\r\ng.dlu\r\n";
  put("zemplaro.cfg", kCfg, sizeof kCfg - 1);
  put("g.dlu", data + 1, size - 1);
  const std::string tail = data[0] & 1 ? "-QV -SORT" : "-QV";
  ScreenModel screen;
  ScriptedKeyboard kbd;
  ListingInterpreter shell(rig.fs);
  RecordingReplacer exec;
  Outcome out = zemplaro(Platform{rig.fs, screen, kbd, shell, exec}, tail);
  // In order: 0, or 1 when a failure was logged.
  struct stat log;
  const bool logged = stat("zemplaro.err", &log) == 0 && log.st_size > 0;
  fuzz::require(out.status == (logged ? 1 : 0), "the run did not end in order");
  fuzz::require(access("g.dlu", F_OK) == 0, "the group file is gone");
  fuzz::require(access("g.$$$", F_OK) != 0, "the rewritten copy was left behind");
  DIR* d = opendir(".");
  while (dirent* e = readdir(d)) fuzz::require(std::string(e->d_name).rfind("zzzzzzzz.", 0) != 0, "presort scratch left behind");
  closedir(d);
  char cwd[4096];
  fuzz::require(getcwd(cwd, sizeof cwd) && rig.dir == cwd, "the run did not end in its working directory");
  return 0;
}
