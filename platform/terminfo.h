// What the console takes from the terminfo description of a terminal, in a
// header of its own: the terminfo header's many macros stay out of the rest.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zem {

// Every sequence is as it goes to the terminal: its padding put in by
// terminfo's tputs (pad characters, or none on a terminal that needs none).
struct TermInfo {
  static constexpr int kAtRows = 26;  // addressing is kept for rows 1 to 26
  static constexpr int kAtCols = 80;
  std::vector<std::string> at;        // row r, column c at [(r-1)*80 + c-1]
  std::array<std::string, 16> colours;  // normal attributes, black, PC colour
  std::string clear;   // blanks the terminal, cursor home
  std::string hide;    // cursor invisible ("" where there is no such thing)
  std::string show;    // cursor visible
  std::string normal;  // normal attributes
};

// Loads the description of the terminal `term` (output on `fd`); false when
// it is unknown or cannot address the cursor (a dumb or hardcopy terminal).
// Without `colour`, or on a terminal without colours, the colour sequences
// are only the normal attributes.
bool loadterminfo(const std::string& term, int fd, bool colour, TermInfo& info);

}  // namespace zem
