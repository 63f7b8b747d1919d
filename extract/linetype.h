// The line classifier: the line-type code that every line of a group file
// gets, by which the pass hands the line on. Its tests are kept in line so
// that the pass can classify runs of lines without a call per line;
// linetype is the procedure around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/runstate.h"
#include "extract/state.h"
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
  codeybegin = 12,      // yEnc "=ybegin " line that names its file
  codeydata = 13,       // a line while a yEnc result is current
  codeystuffed = 14,    // the same, dot-stuffed: "." and the line
  codeyend = 15,        // yEnc "=yend" line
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

// Whether the line holds "boundary=" (any letter case).
inline bool holdsboundary(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  constexpr std::string_view word = "boundary";
  while ((p = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)))) != nullptr) {
    if (p - s.data() >= 8) {
      const char* w = p - 8;  // where the word would begin
      std::size_t i = 0;
      while (i < 8 && downcase(w[i]) == word[i]) ++i;
      if (i == 8) return true;
    }
    ++p;
  }
  return false;
}

// The length of the longest boundary the line begins with after "--", of
// those its article declared; 0 when it begins with none.
inline std::size_t boundaryat(std::string_view s, const ArticleState& art) {
  if (art.boundaries == 0 || s.size() < 3 || s[0] != '-' || s[1] != '-') return 0;
  const std::string_view rest = s.substr(2);
  const int n = art.boundaries < ArticleState::kMaxBoundaries ? art.boundaries : ArticleState::kMaxBoundaries;
  std::size_t longest = 0;
  for (int i = 0; i < n; ++i) {
    const std::string& b = art.boundary[static_cast<std::size_t>(i)];
    if (b.size() > longest && startswith(rest, b)) longest = b.size();
  }
  return longest;
}

// Whether the line declares a MIME boundary of its article: a "content-"
// line (any letter case), or a folded line that may continue one, holding
// "boundary=" (elsewhere the word is text, and most lines are looked at no
// further than their first byte).
inline bool declaresboundary(std::string_view s) {
  if (s.empty()) return false;
  const char c = s[0];
  if (c == ' ' || c == '\t') return holdsboundary(s);
  return (c | 0x20) == 'c' && startsnocase(s, "content-") && holdsboundary(s);
}

// The line that begins a signature: "--", a blank or not, and nothing else.
// No UUENCODE or BASE64 line looks so.
inline bool issignature(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && s[1] == '-' && trimmedlength(s) == 2;
}

// Whether the line begins "--" and a boundary its article declared.
inline bool isboundary(std::string_view s, const ArticleState& art) { return boundaryat(s, art) != 0; }

// A UUENCODE data line (`t` without trailing blanks): its first character
// has a code from 33 to 96 and gives the byte count n = (code - 32) mod 64,
// every character has a code from 32 to 96, and it holds 4 characters per 3
// bytes begun after the first, and maybe a check character; or it is "`";
// or it is a full line, "M" and 59 or 60 more.
inline bool isuuline(std::string_view t) {
  if (t.empty()) return false;
  const auto first = static_cast<unsigned char>(t[0]);
  if (first < 33 || first > 96) return false;
  const std::size_t n = static_cast<std::size_t>(first - 32) % 64;
  const std::size_t body = 4 * ((n + 2) / 3);
  if (t.size() != 1 + body && t.size() != 2 + body && !(first == 'M' && (t.size() == 60 || t.size() == 61)))
    return false;
  for (char ch : t)
    if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 96) return false;
  return true;
}

// Whether the line after a begin line is its encoded data: a UUENCODE line
// (as it stands, without the server's extra "."), "`" or "end".
inline bool beginsdata(std::string_view s) {
  std::string_view t = s.substr(0, trimmedlength(s));
  if (t.size() >= 2 && t[0] == '.' && t[1] == '.') t.remove_prefix(1);
  return t == "end" || t == "`" || isuuline(t);
}

// A BASE64 line of 72 or 76 characters: the alphabet only, and at most two
// "=" at its end.
inline bool isbase64line(std::string_view t) {
  if (t.size() != 72 && t.size() != 76) return false;
  std::size_t pad = 0;
  for (char ch : t) {
    const bool alpha = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                       ch == '/';
    if (alpha && pad == 0) continue;
    if (ch != '=' || ++pad > 2) return false;
  }
  return true;
}

// The first encoded line of a continuation part: a UUENCODE or a BASE64 line
// (as it stands in the article, without the server's extra "." in front),
// but no ruler, one character repeated ("`" alone is the UUENCODE line of no
// bytes).
inline bool iscontinuation(std::string_view s) {
  std::string_view t = s.substr(0, trimmedlength(s));
  if (t.size() >= 2 && t[0] == '.' && t[1] == '.') t.remove_prefix(1);
  if (t.empty() || (t.size() > 1 && t.find_first_not_of(t[0]) == std::string_view::npos)) return false;
  return isbase64line(t) || isuuline(t);
}

// Whether a continuation line `s` is BASE64: by its length, which no
// UUENCODE line has.
inline bool isbase64continuation(std::string_view s) {
  const std::size_t n = trimmedlength(s);
  return n == 72 || n == 76;
}

// The first bytes of the lines that a test of the classifier, the hold or
// the article state looks at further: marker lines, boundaries and "-----"
// lines, "content-" lines in either case, folded lines ("S" of a subject
// line aside, which matters only until the article's subject is read).
inline constexpr auto kMarks = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(".beCc=2- \t")) t[c] = true;
  return t;
}();

}  // namespace lineclassing

// The code of line `s` in the extension state `partext`, within the article
// `art`: what linetype gives, without entering it.
inline int lineclass(std::string_view s, std::string_view partext, const ArticleState& art) {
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
      // The article's first subject line is its subject; a later one is
      // quoted or forwarded text.
      if (!art.subject && startswith(s, "Subject:")) return codesubject;
      break;
    case 'b':
      if (isbeginline(s)) return codebegin;
      break;
    case 'e':
      // "end" ends a UUENCODE result; anywhere else it is a word of the text.
      if (inuuencode(partext) && startswith(s, "end") && trimmedlength(s) == 3) return codeend;
      break;
    case 'C':
      // In a header while a result is current, it begins another result;
      // with none current it is held with the part's other header lines.
      if (art.header && resultcurrent(partext, art) && startswith(s, "Content-Disposition:")) return codedisposition;
      break;
    case '=':
      if (isybeginline(s)) return codeybegin;
      break;
    case ' ':
    case '\t':
      // A folded line goes where the header line it continues went.
      if (art.foldcode != 0 && art.header && !resultcurrent(partext, art)) return art.foldcode;
      break;
    case '2':
      // A server's response line: "220", a blank and the article number.
      if (isstartline(s)) return codenewmsg;
      break;
    case '-':
      // A boundary of the article ends a BASE64 result, and is then a line
      // with no result current.
      if (inbase64(partext, art) && isboundary(s, art)) return startswith(s, "-----") ? codedrop : codeplain;
      break;
    default:
      break;
  }
  if (inuuencode(partext)) return codeuudata;
  if (inbase64(partext, art) && !startswith(s, "---")) return codeb64data;
  if (continuable(partext) && iscontinuation(s)) return codecontinue;
  // Only the article's boundary lines and the "Content-" lines of a header
  // are MIME lines; any other line is text.
  if (startswith(s, "-----")) return isboundary(s, art) ? codedrop : codeplain;
  if (art.header && startswith(s, "Content-")) return codedrop;
  return codeplain;
}

// The line-type code of `textline` in the state `partext`, within the
// article `art`.
void linetype(Sys& sys, std::string_view textline, const std::string& partext, const ArticleState& art,
              int& linecode);

}  // namespace zem
