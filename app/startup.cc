#include "core/errortrap.h"
#include "core/text.h"
#include "app/zemplaro.h"
#include "extract/results.h"
#include "platform/doscodes.h"
#include "post/currdir.h"
#include "screen/fields.h"

namespace zem {

void helpscreen(Sys& sys) {
  static const char* const kHelp[] = {
      "ZEMPLARO command line options:",
      "help     This message only.",
      "-cat64   Do not concatentate multi-part BASE64 results.",
      "-catuue  Do not concatentate multi-part UUENCODE results.",
      "-fix664  Do not fix applefile results.",
      "-fixu64  Do not fix MIME format UUENCODE results.",
      "-qv      Do not return to Quo-vanda.",
      "-sort    Do not presort message files.",
  };
  for (const char* line : kHelp) print(sys, line);
}

namespace {

int option(const std::string& tail, const char* text) {
  int flag = 0;
  if (tail.find(text) != std::string::npos) flag = 1;
  return flag;
}

}  // namespace

bool startup(Sys& sys, RunState& run, const std::string& tail) {
  if (tail.find("HELP") != std::string::npos) {
    helpscreen(sys);
    return false;
  }
  enter(sys, "ZEMPLARO", false);
  run.startdir = currdir(sys);
  errorsettings(sys, run.startdir);
  armordinary(sys);

  run.optqv = option(tail, "-QV");
  run.optsort = option(tail, "-SORT");
  run.optfix664 = option(tail, "-FIX664");
  run.optfixu64 = option(tail, "-FIXU64");
  run.optcat64 = option(tail, "-CAT64");
  run.optcatuue = option(tail, "-CATUUE");

  cls(sys);
  if (!openin(sys, kFileIn, "zemplaro.cfg")) {
    // Without it no output directory is known: the wrap-up must not fix up
    // or join the files of whatever directory it would work in.
    run.cfgmissing = 1;
    sys.note = "zemplaro: zemplaro.cfg not found: no output directory, nothing fixed up or joined";
  }
  readline(sys, kFileIn, run.outdir);
  // Results are named by joining the directory and the name.
  if (!run.outdir.empty() && run.outdir.back() != '\\' && run.outdir.back() != '/') run.outdir += '\\';
  run.groupcount = 0;
  std::string line;
  while (!atend(sys, kFileIn)) {
    if (!readline(sys, kFileIn, line)) continue;
    if (line.size() > 1) {
      ++run.groupcount;
      // Only places 1 to 100 exist; a later name is refused and not stored.
      if (run.groupcount <= kMaxGroups)
        run.grouplist[run.groupcount] = line;
      else
        fail(sys, kSubscriptOutOfRange);
    }
  }
  closefile(sys, kFileIn);
  // No result may open one of the run's own files.
  for (int i = 1; i <= listedgroups(run); ++i) ownfile(sys, run.names, run.grouplist[i]);
  for (const char* own : {"zemplaro.cfg", "zemplaro.err", "zemplaro.rbo", "zemplaro.chn"})
    ownfile(sys, run.names, own);
  return true;
}

}  // namespace zem
