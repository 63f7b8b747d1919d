// The program's entry: a run from the start-up over every listed group file
// to the wrap-up, and how it ended.
#include "app/zemplaro.h"

#include <algorithm>

#include "core/errortrap.h"
#include "core/text.h"
#include "platform/doscodes.h"

namespace zem {

Outcome zemplaro(Platform io, const std::string& tail) {
  // One run at a time in a working directory: two would share their copies.
  if (io.fs.lockdir(".") == kFileAlreadyOpen)
    return {4, "zemplaro: another run is working in this directory; nothing done"};
  Sys sys(io);
  RunState run;
  PassState pass;
  Outcome outcome;
  try {
    if (startup(sys, run, tail)) {
      int last = std::min(run.groupcount, kMaxGroups);
      for (run.groupindex = 1; run.groupindex <= last; ++run.groupindex) grouppass(sys, run, pass);
      wrapup(sys, run, pass);
    }
  } catch (const EndRun& end) {
    outcome.status = end.status;
    // The message may name a file from the configuration: it must not
    // reach the terminal as control sequences.
    outcome.message = printable(end.message);
  }
  io.con.present();
  io.con.release();
  return outcome;
}

}  // namespace zem
