// The program: start-up (startup.h), a pass over every listed group file
// (pass.h), the wrap-up (wrapup.h).
#pragma once

#include <string>

#include "core/sys.h"

namespace zem {

// The exit status when the run ended by a failure of the program itself
// (an exception other than the run's own ends).
inline constexpr int kInternalFailure = 5;

struct Outcome {
  int status = 0;
  std::string message;  // for standard error
};

// Runs the program on `io` with the command tail `tail` (see commandtail()).
Outcome zemplaro(Platform io, const std::string& tail);

}  // namespace zem
