// The group-file pass's loop over the lines of the group file.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "screen/fields.h"

namespace zem {

LinesRead passlines(Sys& sys, int file, RunState& run, PassState& pass, long long step, bool show) {
  LinesRead read;
  bool failed = false;
  long long shown = -step;
  // The field moves on once the rounded position has moved on by `step`.
  auto showposition = [&] {
    const long long position = blocksbegun(fileposition(sys, file));
    if (position < shown + step) return;
    shown = position;
    if (show) printat(sys, kPositionField.row, kPositionField.col, numtext(shown));
  };
  while (!atend(sys, file)) {
    if (!readline(sys, file, pass.textline)) {
      failed = true;
      break;
    }
    ++read.lines;
    showposition();
    dispatchline(sys, run, pass);
    if (step <= 0) continue;
    // A run ends with the line after which the rounded position is due to be
    // shown (the raw position is then at most 127 bytes short of it); the
    // lines of a run write nothing on the screen, so showing it after the run
    // keeps every screen write where reading line by line puts it.
    if (const long long moved = dispatchrun(sys, file, pass, shown + step - 127)) {
      read.lines += moved;
      showposition();
    }
  }
  // A failed end-of-file test ends the loop like the end itself: only a file
  // that is really at its end has been read whole.
  read.whole = !failed && atrealend(sys, file);
  return read;
}

}  // namespace zem
