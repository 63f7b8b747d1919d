// The line-type codes that the classifier gives every line of a group file,
// and by which the pass hands the line on.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/dostext.h"

namespace zem {

enum LineCode : int {
  codeplain = 1,        // any other line: copied into the rewritten group file
  codesubject = 2,      // "Subject:" header line
  codebegin = 3,        // UUENCODE begin line
  codeuudata = 4,       // a line while a UUENCODE result is current
  codeend = 5,          // UUENCODE end line
  codedisposition = 6,  // "Content-Disposition:" header line
  codeb64data = 7,      // a line while a BASE64 result is current
  codeendmsg = 8,       // the line that ends an article
  codenewmsg = 9,       // the first line of an article
  codecontinue = 10,    // first encoded line of a continuation part
  codedrop = 11,        // MIME boundary or part header: dropped
};

namespace lineclassing {

inline bool startswith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// "begin", a blank, three digits, a blank.
inline bool isbeginline(std::string_view s) {
  return s.size() >= 10 && startswith(s, "begin") && s[5] == ' ' && s[9] == ' ' && isdigit(s[6]) &&
         isdigit(s[7]) && isdigit(s[8]);
}

inline std::size_t trimmedlength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

}  // namespace lineclassing

// The code of line `s` in the extension state `partext`: what linetype
// gives, without entering it.
inline int lineclass(std::string_view s, std::string_view partext) {
  using namespace lineclassing;
  // The header and marker lines differ in their first character, so one
  // look at it leaves at most one of them to test.
  switch (s.empty() ? '\0' : s[0]) {
    case '.':
      return codeendmsg;
    case 'S':
      if (startswith(s, "Subject:")) return codesubject;
      break;
    case 'b':
      if (isbeginline(s)) return codebegin;
      break;
    case 'e':
      if (startswith(s, "end") && trimmedlength(s) == 3) return codeend;
      break;
    case 'C':
      if (startswith(s, "Content-Disposition:")) return codedisposition;
      break;
    case '2':
      if (startswith(s, "220")) return codenewmsg;
      break;
    default:
      break;
  }
  if (partext.size() >= 2 && partext[0] == 'u') return codeuudata;
  if (partext.size() >= 2 && partext[0] == '6' && !startswith(s, "---")) return codeb64data;
  if (partext.size() == 2) {
    const std::size_t n = trimmedlength(s);
    if ((n == 60 || n == 61 || n == 72) && std::memchr(s.data(), ' ', n) == nullptr) return codecontinue;
  }
  if (startswith(s, "-----") || startswith(s, "Content-")) return codedrop;
  return codeplain;
}

}  // namespace zem
