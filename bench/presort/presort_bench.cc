// Runs the subject presort over one group file on the host file system with
// a virtual screen, and prints its time and the peak memory of the process;
// "read" is the time until the sorted version has been read through as
// well, as the pass reads it. With SORTED, that version is written there
// (outside the time), for the benchmarks that want a file in subject order.
//
//   presort_bench GROUPFILE [SORTED]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/errortrap.h"
#include "tests/fakes.h"
#include "presort/presort.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: presort_bench GROUPFILE [SORTED]\n");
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
  zem::GroupInput input;
  auto t0 = std::chrono::steady_clock::now();
  try {
    zem::dlusort(sys, name, input);
  } catch (const zem::SkipGroup&) {
    std::fprintf(stderr, "presort_bench: %s skipped\n", argv[1]);
    return 1;
  } catch (const zem::EndRun& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Read through as the pass reads it: through a file number, in its blocks.
  std::FILE* out = argc == 3 ? std::fopen(argv[2], "wb") : nullptr;
  if (argc == 3 && !out) {
    std::fprintf(stderr, "presort_bench: cannot write %s\n", argv[2]);
    return 1;
  }
  long long bytes = 0;
  if (input.sorted) {
    if (sys.files.opensource(zem::kFileIn, std::move(input.sorted), name) != 0) return 1;
    std::string_view line;
    bool end = false;
    while (sys.files.atend(zem::kFileIn, end) == 0 && !end && sys.files.readline(zem::kFileIn, line) == 0) {
      bytes += static_cast<long long>(line.size()) + 2;
      if (out) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fwrite("\r\n", 1, 2, out);
      }
    }
  } else if (out) {
    std::fprintf(stderr, "presort_bench: %s left as it is\n", argv[1]);
    return 1;
  }
  double read = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (out) std::fclose(out);
  for (int n = 1; n <= zem::DosFiles::kMaxNumber; ++n) sys.files.close(n);  // before the file system goes
  fs.reset();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("seconds %.3f read %.3f bytes %lld peak_kb %ld counted_failures %ld\n", seconds, read, bytes,
              ru.ru_maxrss, sys.err.errcount);
  return 0;
}
