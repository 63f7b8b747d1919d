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
  while (!atend(sys, file)) {
    if (!readline(sys, file, pass.textline)) {
      failed = true;
      break;
    }
    ++read.lines;
    const long long position = blocksbegun(fileposition(sys, file));
    if (position >= shown + step) {
      shown = position;
      if (show) printat(sys, kPositionField.row, kPositionField.col, numtext(shown));
    }
    dispatchline(sys, run, pass);
    if (step > 0) read.lines += dispatchrun(sys, file, pass, shown + step);
  }
  // A failed end-of-file test ends the loop like the end itself: only a file
  // that is really at its end has been read whole.
  read.whole = !failed && atrealend(sys, file);
  return read;
}

}  // namespace zem
