// The program's entry: a run from the start-up over every listed group file
// to the wrap-up, and how it ended.
#include "app/zemplaro.h"

#include <exception>

#include "app/pass.h"
#include "app/startup.h"
#include "app/wrapup.h"
#include "core/errortrap.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/doscodes.h"
#include "platform/scratch.h"

namespace zem {

Outcome zemplaro(Platform io, const std::string& tail) {
  // One run at a time in a working directory: two would share their copies.
  if (io.fs.lockdir(".") == kFileAlreadyOpen)
    return {4, "zemplaro: another run is working in this directory; nothing done"};
  Sys sys(io);
  RunState run;
  PassState pass;
  Outcome outcome;
  auto keeplogpath = [&] {
    if (sys.logname.empty() && !sys.err.logpath.empty()) sys.logname = hostpath(sys.err.logpath);
  };
  try {
    if (startup(sys, run, tail)) {
      keeplogpath();
      // What an earlier run cut short in the output directory is finished
      // or undone before anything else is done there.
      if (run.cfgmissing == 0) recoverjournal(sys, run.outdir, run.optdecode == 1);
      const int last = listedgroups(run);
      for (run.groupindex = 1; run.groupindex <= last; ++run.groupindex) grouppass(sys, run, pass);
      wrapup(sys, run, pass);
    }
    // A run that does not return to the reader tells by its status whether
    // anything failed: 1 when a failure was logged.
    if (run.optqv == 1 && sys.err.errlogged > 0) outcome.status = 1;
    outcome.message = sys.note;
  } catch (const EndRun& end) {
    keeplogpath();
    outcome.status = end.status;
    // The message may name a file from the configuration: it must not
    // reach the terminal as control sequences.
    outcome.message = printable(end.message);
    if (!sys.note.empty()) outcome.message = sys.note + "\n" + outcome.message;
    // No end leaves the run's scratch files behind: the listings, and a
    // copy still being made (its group file stays as it was).
    removescratch();
  } catch (...) {
    // Not one of the run's own ends: the files made so far are closed as
    // they stand, a copy still being made is removed (its group file stays
    // as it was), and the terminal is handed back.
    keeplogpath();
    removescratch();
    std::string why = "unknown exception";
    try {
      throw;
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    const std::string what = stepfilename(sys);
    outcome.status = kInternalFailure;
    outcome.message = printable("zemplaro: internal failure (" + why + ")" + (what.empty() ? "" : " at " + what));
  }
  io.con.present();
  io.con.release();
  if (const std::string hidden = hiddennote(sys); !hidden.empty())
    outcome.message += (outcome.message.empty() ? "" : "\n") + hidden;
  return outcome;
}

}  // namespace zem
