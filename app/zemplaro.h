// The program: start-up, a pass over every listed group file, the wrap-up.
#pragma once

#include <string>

#include "core/runstate.h"

namespace zem {

inline constexpr char kVersion[] = "3.2";

// The exit status when the run ended by a failure of the program itself
// (an exception other than the run's own ends).
inline constexpr int kInternalFailure = 5;

struct Outcome {
  int status = 0;
  std::string message;  // for standard error; empty for an orderly end
  std::string logpath;  // the error log's host path, once the run knows it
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
