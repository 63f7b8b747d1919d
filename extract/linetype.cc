// The line classifier: a few prefix tests on the line and a look at the
// extension state decide what the pass does with each line.
#include <cstring>
#include <string_view>

#include "app/errortrap.h"
#include "extract/extract.h"

namespace zem {
namespace {

bool startswith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// "begin", a blank, three digits, a blank.
bool isbeginline(std::string_view s) {
  return s.size() >= 10 && startswith(s, "begin") && s[5] == ' ' && s[9] == ' ' && isdigit(s[6]) &&
         isdigit(s[7]) && isdigit(s[8]);
}

std::size_t trimmedlength(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

}  // namespace

void linetype(Sys& sys, std::string_view textline, const std::string& partext, int& linecode) {
  enter(sys, "linetype");
  const std::string_view s = textline;
  linecode = codeplain;
  // The header and marker lines differ in their first character, so one
  // look at it leaves at most one of them to test.
  switch (s.empty() ? '\0' : s[0]) {
    case '.':
      linecode = codeendmsg;
      return;
    case 'S':
      if (startswith(s, "Subject:")) {
        linecode = codesubject;
        return;
      }
      break;
    case 'b':
      if (isbeginline(s)) {
        linecode = codebegin;
        return;
      }
      break;
    case 'e':
      if (startswith(s, "end") && trimmedlength(s) == 3) {
        linecode = codeend;
        return;
      }
      break;
    case 'C':
      if (startswith(s, "Content-Disposition:")) {
        linecode = codedisposition;
        return;
      }
      break;
    case '2':
      if (startswith(s, "220")) {
        linecode = codenewmsg;
        return;
      }
      break;
    default:
      break;
  }
  if (partext.size() >= 2 && partext[0] == 'u') {
    linecode = codeuudata;
    return;
  }
  if (partext.size() >= 2 && partext[0] == '6' && !startswith(s, "---")) {
    linecode = codeb64data;
    return;
  }
  if (partext.size() == 2) {
    const std::size_t n = trimmedlength(s);
    if ((n == 60 || n == 61 || n == 72) && std::memchr(s.data(), ' ', n) == nullptr) {
      linecode = codecontinue;
      return;
    }
  }
  if (startswith(s, "-----")) linecode = codedrop;
  if (startswith(s, "Content-")) linecode = codedrop;
}

}  // namespace zem
