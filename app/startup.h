// Start-up: the options, the help text, the error settings and the
// configuration.
#pragma once

#include <cstddef>
#include <string>

#include "core/runstate.h"

namespace zem {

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

void helpscreen(Sys& sys);
// Returns false when the run ends here (the help text was asked for).
bool startup(Sys& sys, RunState& run, const std::string& tail);

}  // namespace zem
