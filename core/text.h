// Text helpers shared by every part of the program: numbers as text, upper
// case, trimming and the numeric value of a text.
#pragma once

#include <string>
#include <string_view>

namespace zem {

// A number as written to the screen or into a file: a leading blank when it
// is not negative, and a trailing blank (" 7 ", "-7 ").
std::string numtext(long long n);
// A number turned into text for a name or a message: the leading blank, no
// trailing one (" 7").
std::string numstr(long long n);
// The digits alone ("7").
std::string digits(long long n);
// The k-th other base name for a file whose base name X is taken: X~k, X cut
// on the right so that it keeps to 8 characters ('longname' gives 'longna~1'
// and, for k 10, 'longn~10'). Searches for a free one stop at kOtherNames.
std::string othername(std::string_view base, long long k);
inline constexpr long long kOtherNames = 10000000;
// a to z become A to Z; every other byte stays.
std::string upper(std::string_view s);
void upperinplace(std::string& s);
// Without trailing (rtrim) or leading (ltrim) blanks; a blank is code 32 only.
std::string_view rtrim(std::string_view s);
std::string_view ltrim(std::string_view s);
// The text with every control byte (below 32, and 127) written as \xNN, so
// that it can go to a terminal as it is.
std::string printable(std::string_view s);
// The numeric value of a text: its leading number, blanks skipped, 0 when it
// has none.
long long val(std::string_view s);

}  // namespace zem
