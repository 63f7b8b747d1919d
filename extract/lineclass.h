// The line classifier's tests: what code a line gets in an extraction state.
// Kept in line so that the pass can classify runs of lines without a call
// per line; linetype is the procedure around it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "extract/linecodes.h"
#include "extract/state.h"
#include "platform/dostext.h"

namespace zem {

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

// The server's response line that begins an article: "220 n <message-id>".
inline bool isstartline(std::string_view s) { return s.size() >= 5 && startswith(s, "220 ") && isdigit(s[4]); }

// "=ybegin ", and the " name=" that every yEnc begin line ends with.
inline bool isybeginline(std::string_view s) {
  return startswith(s, "=ybegin ") && s.find(" name=") != std::string_view::npos;
}

// A line of yEnc data: everything but the "=yend" line (the keyword alone
// or followed by a blank), which ends the block, and "." itself (trailing
// blanks aside), the article's end. Any other line that begins with "."
// holds one more in front than the data, put there by the news server.
inline int yencclass(std::string_view s) {
  if (s.empty()) return codeydata;
  if (s[0] == '.') return trimmedlength(s) == 1 ? codeendmsg : codeystuffed;
  if (s[0] == '=' && startswith(s, "=yend") && (s.size() == 5 || s[5] == ' ')) return codeyend;
  return codeydata;
}

}  // namespace lineclassing

// The code of line `s` in the extension state `partext`: what linetype
// gives, without entering it.
inline int lineclass(std::string_view s, std::string_view partext) {
  using namespace lineclassing;
  if (inyenc(partext)) return yencclass(s);
  // The header and marker lines differ in their first character, so one
  // look at it leaves at most one of them to test.
  switch (s.empty() ? '\0' : s[0]) {
    case '.':
      // Only "." itself ends the article. A server puts one more "." in
      // front of every line that begins with one: such a line is text, or
      // data in a result (a 14-byte UUENCODE line has "." for its length).
      if (trimmedlength(s) == 1) return codeendmsg;
      break;
    case 'S':
      if (startswith(s, "Subject:")) return codesubject;
      break;
    case 'b':
      if (isbeginline(s)) return codebegin;
      break;
    case 'e':
      // "end" ends a UUENCODE result; anywhere else it is a word of the text.
      if (inuuencode(partext) && startswith(s, "end") && trimmedlength(s) == 3) return codeend;
      break;
    case 'C':
      if (startswith(s, "Content-Disposition:")) return codedisposition;
      break;
    case '=':
      if (isybeginline(s)) return codeybegin;
      break;
    case '2':
      // A server's response line: "220", a blank and the article number.
      if (isstartline(s)) return codenewmsg;
      break;
    default:
      break;
  }
  if (inuuencode(partext)) return codeuudata;
  if (inbase64(partext) && !startswith(s, "---")) return codeb64data;
  if (continuable(partext)) {
    const std::size_t n = trimmedlength(s);
    if ((n == 60 || n == 61 || n == 72) && std::memchr(s.data(), ' ', n) == nullptr) return codecontinue;
  }
  if (startswith(s, "-----") || startswith(s, "Content-")) return codedrop;
  return codeplain;
}

}  // namespace zem
