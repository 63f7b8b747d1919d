// The command tail: the program's arguments joined by blanks, leading blanks
// removed, the letters a to z in capitals.
#pragma once

#include <string>

namespace zem {

std::string commandtail(int argc, const char* const* argv);

}  // namespace zem
