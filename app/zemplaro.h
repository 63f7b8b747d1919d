// The program: start-up, a pass over every listed group file, the wrap-up.
#pragma once

#include <cstddef>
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

// The command-line options, in the order HELP lists them. An option is given
// when its name, in upper case, stands anywhere in the command tail; the
// first, "help", ends the run with the list, the others set their flag.
struct Option {
  const char* name;
  int RunState::*flag;
  const char* help;
};
inline constexpr Option kOptions[] = {
    {"help", nullptr, "This message only."},
    {"-cat64", &RunState::optcat64, "Do not concatentate multi-part BASE64 results."},
    {"-catuue", &RunState::optcatuue, "Do not concatentate multi-part UUENCODE results."},
    {"-catyenc", &RunState::optcatyenc, "Do not concatenate multi-part yEnc results."},
    {"-decode", &RunState::optdecode, "Also decode the results into the files they carry."},
    {"-fix664", &RunState::optfix664, "Do not fix applefile results."},
    {"-fixu64", &RunState::optfixu64, "Do not fix MIME format UUENCODE results."},
    {"-qv", &RunState::optqv, "Do not return to Quo-vanda."},
    {"-sort", &RunState::optsort, "Do not presort message files."},
};
// The column HELP starts an option's help text in.
inline constexpr std::size_t kHelpColumn = 9;
bool optiongiven(const std::string& tail, const Option& o);

// The steps of a run, in the order the entry calls them.
void helpscreen(Sys& sys);
// Returns false when the run ends here (the help text was asked for).
bool startup(Sys& sys, RunState& run, const std::string& tail);
void grouppass(Sys& sys, RunState& run, PassState& pass);
void wrapup(Sys& sys, RunState& run, PassState& pass);

}  // namespace zem
