// Costs of the screen on a real terminal.
//
//   screen_bench wait RESULT
//     draws the status box and the closing box on standard output, waits at
//     the closing box for a key on standard input and writes the wall and CPU
//     time of the wait to RESULT.
//   screen_bench position COUNT RESULT [model]
//     writes the position field COUNT times, through the terminal console on
//     standard output (or a screen model alone with "model"), then shows the
//     screen, and writes the wall and CPU time to RESULT.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errortrap.h"
#include "core/text.h"
#include "platform/filesys.h"
#include "platform/interpreter.h"
#include "platform/replace.h"
#include "platform/terminal.h"
#include "screen/fields.h"
#include "screen/screens.h"

namespace {

double cpu() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: screen_bench wait RESULT | position COUNT RESULT [model]\n");
    return 2;
  }
  HostFileSystem fs;
  TerminalConsole term;
  ScreenModel model;
  TerminalKeyboard kbd;
  ListingInterpreter shell(fs);
  HostReplacer exec;
  bool wait = std::strcmp(argv[1], "wait") == 0;
  bool usemodel = !wait && argc > 4 && std::strcmp(argv[4], "model") == 0;
  Console& con = usemodel ? static_cast<Console&>(model) : term;
  Sys sys{Platform{fs, con, kbd, shell, exec}};
  const char* result = wait ? argv[2] : argv[3];

  statusscreen(sys);
  double w0 = 0, c0 = 0, w1 = 0, c1 = 0;
  if (wait) {
    // finishscreen draws the box, shows it and waits; the drawing is a
    // fraction of a millisecond of the time measured.
    w0 = wall(), c0 = cpu();
    finishscreen(sys);
    w1 = wall(), c1 = cpu();
  } else {
    long long count = std::atoll(argv[2]);
    std::string text;
    w0 = wall(), c0 = cpu();
    for (long long n = 1; n <= count; ++n) {
      locate(sys, kPositionField.row, kPositionField.col);
      text = numtext(n * 128);
      print(sys, text, false);
    }
    con.present();
    w1 = wall(), c1 = cpu();
  }
  con.release();
  if (FILE* f = std::fopen(result, "w")) {
    std::fprintf(f, "%.4f %.4f\n", w1 - w0, c1 - c0);
    std::fclose(f);
  }
  return 0;
}
