#include <cctype>

#include "core/errortrap.h"
#include "core/text.h"
#include "app/startup.h"
#include "extract/results.h"
#include "platform/doscodes.h"
#include "post/currdir.h"
#include "screen/fields.h"

namespace zem {

void helpscreen(Sys& sys) {
  print(sys, "ZEMPLARO command line options:");
  for (const Option& o : kOptions) {
    std::string line = o.name;
    line.append(line.size() < kHelpColumn ? kHelpColumn - line.size() : 1, ' ');
    print(sys, line + o.help);
  }
}

bool optiongiven(const std::string& tail, const Option& o) {
  std::string text = o.name;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail.find(text) != std::string::npos;
}

bool startup(Sys& sys, RunState& run, const std::string& tail) {
  if (optiongiven(tail, kOptions[0])) {
    helpscreen(sys);
    return false;
  }
  enter(sys, "ZEMPLARO", false);
  run.startdir = currdir(sys);
  errorsettings(sys, run.startdir);
  armordinary(sys);

  for (const Option& o : kOptions)
    if (o.flag != nullptr) run.*o.flag = optiongiven(tail, o) ? 1 : 0;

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
