// The program: start-up, a pass over every listed group file, the wrap-up.
#pragma once

#include <string>

#include "core/runstate.h"

namespace zem {

struct Outcome {
  int status = 0;
  std::string message;  // for standard error; empty for an orderly end
};

// Runs the program on `io` with the command tail `tail` (see commandtail()).
Outcome zemplaro(Platform io, const std::string& tail);

// The steps of a run, in the order the entry calls them.
void helpscreen(Sys& sys);
// Returns false when the run ends here (the help text was asked for).
bool startup(Sys& sys, RunState& run, const std::string& tail);
void grouppass(Sys& sys, RunState& run, PassState& pass);
void wrapup(Sys& sys, RunState& run, PassState& pass);

}  // namespace zem
