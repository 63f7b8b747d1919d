/*
 * Converts numbers to text and back, and cases, trims and escapes strings. The functions keep no
 * state between calls, so their order does not matter.
 */
#include "core/text.h"

#include <charconv>

#include "platform/dostext.h"

namespace zem {
namespace {

// The number's text with the leading blank of a number that is not
// negative and, if asked, the trailing blank; built in place (the position
// field is written for every few lines read).
std::string numbertext(long long n, bool trailing) {
  char buf[24];
  char* p = buf;
  if (n >= 0) *p++ = ' ';
  // One byte is held back for the trailing blank; the longest number takes 20 characters with its
  // sign or leading blank.
  p = std::to_chars(p, buf + sizeof buf - 1, n).ptr;
  if (trailing) *p++ = ' ';
  return std::string(buf, p);
}

}  // namespace

std::string digits(long long n) { return std::to_string(n); }

std::string othername(std::string_view base, long long k) {
  const std::string suffix = "~" + digits(k);
  // From k 1000000 on the suffix alone fills 8 characters and nothing of the base stays; without
  // the test the unsigned subtraction would wrap.
  std::string name(base.substr(0, suffix.size() < 8 ? 8 - suffix.size() : 0));
  return name + suffix;
}

std::string numstr(long long n) { return numbertext(n, false); }

std::string numtext(long long n) { return numbertext(n, true); }

std::string upper(std::string_view s) {
  std::string u(s);
  upperinplace(u);
  return u;
}

void upperinplace(std::string& s) {
  for (char& c : s) c = upcase(c);
}

// The result views the caller's bytes and must not outlive them.
std::string_view rtrim(std::string_view s) {
  auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view ltrim(std::string_view s) {
  auto start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

std::string printable(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Where char is signed, bytes from 128 up would otherwise count as below 32.
    auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

long long val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  }
  long long v = 0;
  for (; i < s.size(); ++i) {
    // Blanks are skipped between digits too: "1 2x" gives 12.
    if (s[i] == ' ') continue;
    if (s[i] < '0' || s[i] > '9') break;
    v = v * 10 + (s[i] - '0');
    // Stopping here keeps the next multiplication from overflowing; digits left over are ignored.
    if (v > 1'000'000'000'000LL) break;
  }
  return neg ? -v : v;
}

}  // namespace zem
