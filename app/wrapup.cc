#include "core/errortrap.h"
#include "core/journal.h"
#include "app/wrapup.h"
#include "platform/doscodes.h"
#include "post/currdir.h"
#include "post/decode.h"
#include "post/fixups.h"
#include "post/joinparts.h"
#include "screen/fields.h"
#include "screen/screens.h"

namespace zem {

void wrapup(Sys& sys, RunState& run, PassState& pass) {
  closeall(sys);
  run.workdir = currdir(sys);
  if (run.outdir.empty())
    fail(sys, kIllegalFunctionCall);
  else
    run.outdir.pop_back();
  // Without a configuration the output directory is not known. Each step
  // works in the output directory; once the change into it fails, none
  // runs: they would work on the files of the directory that is current.
  if (run.cfgmissing == 0) {
    bool reached = true;
    // The fix-ups in the table's reverse order (BASE64's applefile parts
    // first), then the joins in its order.
    for (int k = kKindCount - 1; reached && k >= 0; --k)
      if (!kKinds[k].fixer.empty() && run.*kKinds[k].nofix == 0)
        reached = fixup(sys, run.outdir, run.workdir, kKinds[k]);
    for (int k = 0; reached && k < kKindCount; ++k)
      if (run.*kKinds[k].nojoin == 0) reached = joinparts(sys, run.outdir, run.workdir, kKinds[k]);
    if (reached && run.optdecode == 1) decoderesults(sys, run.outdir, run.workdir, run.names);
  }
  // Everything the journal announced is done.
  endjournal(sys);
  if (run.optqv == 1) return;
  finishscreen(sys);

  enter(sys, "ZEMPLARO - CLEAR", false);
  run = RunState{};
  pass = PassState{};
  dropfiles(sys);
  sys.err = ErrorState{};
  sys.err.procname = "ZEMPLARO - CLEAR";

  // From here on the error settings are empty: any failure ends the run.
  enter(sys, "ZEMPLARO - set chn file");
  cls(sys);
  printat(sys, kReturnMessage.row, kReturnMessage.col, "Returning to Quovanda...");
  openin(sys, kFileIn, "zemplaro.rbo");
  readline(sys, kFileIn, run.readerdir);
  closefile(sys, kFileIn);
  // An empty first line names no directory: "\qv.chn" would land in the root.
  if (run.readerdir.empty()) failon(sys, "zemplaro.rbo", kPathNotFound);
  openin(sys, kFileIn, "zemplaro.chn");
  openout(sys, kFileResult, run.readerdir + "\\qv.chn");
  std::string line;
  for (int n = 1; n <= 2; ++n) {
    readline(sys, kFileIn, line);
    writeline(sys, kFileResult, line);
  }
  closefile(sys, kFileIn);
  closefile(sys, kFileResult);
  changedir(sys, run.readerdir);
  startprogram(sys, "reader.exe");
}

}  // namespace zem
