// Runs the subject presort over one group file on the host file system with
// a virtual screen, and prints its time and the peak memory of the process.
// The old version of the group file is released on a thread of its own while
// the program goes on; "released" is the time until that is done as well.
//
//   presort_bench GROUPFILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/errortrap.h"
#include "tests/fakes.h"
#include "presort/presort.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: presort_bench GROUPFILE\n");
    return 2;
  }
  auto fs = std::make_unique<zem::HostFileSystem>();
  zem::ScreenModel screen;
  zem::ScriptedKeyboard kbd;
  zem::ListingInterpreter shell(*fs);
  zem::RecordingReplacer exec;
  zem::Sys sys(zem::Platform{*fs, screen, kbd, shell, exec});
  std::string cwd;
  fs->getcwd(cwd);
  zem::errorsettings(sys, zem::dospath(cwd));
  zem::setskip(sys);

  std::string name = argv[1];
  auto t0 = std::chrono::steady_clock::now();
  try {
    zem::GroupInput input;
    zem::dlusort(sys, name, input);
  } catch (const zem::SkipGroup&) {
    std::fprintf(stderr, "presort_bench: %s skipped\n", argv[1]);
    return 1;
  } catch (const zem::EndRun& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (int n = 1; n <= zem::DosFiles::kMaxNumber; ++n) sys.files.close(n);  // before the file system goes
  fs.reset();
  double released = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("seconds %.3f released %.3f peak_kb %ld counted_failures %ld\n", seconds, released, ru.ru_maxrss,
              sys.err.errcount);
  return 0;
}
