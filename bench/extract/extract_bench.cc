// Runs the extraction over one group file as the group-file pass does: each
// line is read, classified and handed on, into a rewritten copy and result
// files in an output directory. The screen is a virtual one.
//
//   extract_bench GROUPFILE OUTDIR [-position]
//
// With -position the read position is also written to the screen as the
// pass does it. Prints the number of lines and the time taken.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errortrap.h"
#include "extract/dispatch.h"
#include "screen/fields.h"
#include "tests/fakes.h"

int main(int argc, char** argv) {
  using namespace zem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: extract_bench GROUPFILE OUTDIR [-position]\n");
    return 2;
  }
  const bool position = argc > 3 && std::strcmp(argv[3], "-position") == 0;
  HostFileSystem fs;
  ScreenModel screen;
  ScriptedKeyboard kbd;
  ListingInterpreter listing(fs);
  RecordingReplacer exec;
  Sys sys(Platform{fs, screen, kbd, listing, exec});
  std::string cwd;
  fs.getcwd(cwd);
  errorsettings(sys, dospath(cwd));
  armordinary(sys);

  const std::string group = argv[1];
  RunState run;
  run.outdir = dospath(argv[2]);
  if (run.outdir.back() != '\\') run.outdir += '\\';
  const auto start = std::chrono::steady_clock::now();
  PassState ps;
  long long count = 0;
  try {
    sys.files.closebehind(kFileResult, true);
    openin(sys, kFileIn, dospath(group));
    openout(sys, kFileCopy, dospath(group + ".$$$"));
    count = passlines(sys, kFileIn, run, ps, kPositionStep, position).lines;
    closefile(sys, kFileIn);
    closefile(sys, kFileCopy);
    sys.files.closebehind(kFileResult, false);
    closefile(sys, kFileResult);
  } catch (const EndRun& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);  // this thread's: the reading and writing go on beside it
  std::printf("lines %lld seconds %.3f cpu %.3f results-uu %d results-b64 %d results-yenc %d articles %d failures %ld\n",
              count, secs, static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9, ps.uucount,
              ps.b64count, ps.ycount, ps.msgcount, sys.err.errcount);
  return 0;
}
