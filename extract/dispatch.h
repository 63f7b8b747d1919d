// The group-file pass: its loop over the lines of the group file, and what
// it does with each line it reads.
#pragma once

#include <string_view>

#include "core/runstate.h"

namespace zem {

// What the group-file pass does with the line in `pass.textline`: classify it
// (`pass.linecode`) and hand it to the procedure for its code; a line to drop
// goes nowhere. Results go to `run.outdir`.
void dispatchline(Sys& sys, RunState& run, PassState& pass);
// After dispatchline: when the line went unchanged into the rewritten copy
// or a result file, the lines that follow in the group file (`file`) and go
// the same way are classified one by one as dispatchline would, and moved
// there in one piece, until the read position has reached `until`. What the
// line-by-line procedures would leave behind stays the same: the pass state,
// the procedure name, every byte written. The number of lines moved.
long long dispatchrun(Sys& sys, int file, PassState& pass, long long until);

// Lines that reach the rewritten group file unchanged.
void passthruline(Sys& sys, std::string_view textline);
// The begin line held, once the line `next` (none: the end of the group
// file) is known: it begins its UUENCODE result when `next` is encoded
// data ("`", "end" or a UUENCODE line); otherwise it is text, or data of
// the result that is current.
void heldbegin(Sys& sys, RunState& run, PassState& pass, const std::string_view* next);
// The end of the group file: the rewritten subject line still owed is
// written, and a begin line held is handed on with no line after it.
void endoflines(Sys& sys, RunState& run, PassState& pass);

// The pass's reading of the group file `file`, from where it stands to its
// end: each line read into `pass.textline` and handed on by dispatchline, and
// the lines after it that go the same way moved on with it by dispatchrun.
// The read position (in blocks begun) goes into the position field whenever
// it has moved on by `step` since it was last shown, and a run ends where
// the next showing is due; with `step` 0 every line is shown and handed on by
// itself. Without `show` the field is left alone (the runs end as with it).
struct LinesRead {
  long long lines = 0;
  bool whole = false;  // the file was read to its real end
};
LinesRead passlines(Sys& sys, int file, RunState& run, PassState& pass, long long step, bool show = true);

}  // namespace zem
