// The subject-line parser: finds a part designation such as '2/5', '03/12' or
// 'PART 2 OF 5', leaves the part number in `partext` and moves the
// designation to the end of the upper-cased subject.
//
// Numbers are matched whole: a count must not be followed by a digit and a
// part number must not be preceded by one, so '/1' does not match inside
// '/12' and '2/' does not match inside '12/'.
#include "extract/subject.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/state.h"
#include "platform/dostext.h"
#include "screen/fields.h"

namespace zem {
namespace {

// The two-digit texts of 0 to 99, one after another ("00" "01" ... "99").
constexpr auto kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int r = 0; r < 100; ++r) {
    t[static_cast<std::size_t>(2 * r)] = static_cast<char>('0' + r / 10);
    t[static_cast<std::size_t>(2 * r + 1)] = static_cast<char>('0' + r % 10);
  }
  return t;
}();

// The two-digit text ("07", "12") of 1 to 99.
std::string_view twodigits(int r) { return {kTwoDigits.data() + 2 * r, 2}; }

// The length of the plain text ("7", "12") of 1 to 99.
std::size_t plainlength(int r) { return r < 10 ? 1 : 2; }

// Where "/" or " OF " stands at `at`: its length, or 0.
inline std::size_t separatorat(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '/') return 1;
  if (c != ' ' || text.size() - at < 4) return 0;
  return text[at + 1] == 'O' && text[at + 2] == 'F' && text[at + 3] == ' ' ? 4 : 0;
}

// The number that a run of one or two digits is the plain text of (1), or
// the two-digit text of (2), as `form`; 0 when it is neither.
int numberof(std::string_view digits, int& form) {
  form = 0;
  if (digits.size() == 1 && digits[0] != '0') {
    form = 1;
    return digits[0] - '0';
  }
  if (digits.size() != 2 || (digits[0] == '0' && digits[1] == '0')) return 0;
  form = digits[0] == '0' ? 2 : 1;
  return (digits[0] - '0') * 10 + (digits[1] - '0');
}

// The count: the least number r whose text, plain or two-digit, stands
// whole right behind a separator, and the form it stands in (plain, when it
// stands in both); 0 when there is none.
int findcount(std::string_view text, int& form) {
  int count = 0;
  form = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t seplen = separatorat(text, at);
    if (seplen == 0) continue;
    std::size_t end = at + seplen;
    while (end < text.size() && isdigit(text[end])) ++end;
    int f = 0;
    const int r = numberof(text.substr(at + seplen, end - at - seplen), f);
    if (r != 0 && (count == 0 || r < count || (r == count && f < form))) {
      count = r;
      form = f;
    }
  }
  return count;
}

// The part number of a designation with `count` in `form`: the least r up
// to the count whose text in that form stands whole right before a
// separator; with a two-digit count, a one-digit part may also stand in
// two-digit form ('03/12'), which counts after the plain one. Of the places
// where it stands, a "/" goes before a " OF ", and an earlier before a later
// one. Returns r (0: none); `at` and `len` give the designation.
int findpart(std::string_view text, int count, int form, std::size_t counttextlen, std::size_t& at,
             std::size_t& len) {
  int part = 0;
  int partform = 0;  // 0: in the count's form, 1: in two-digit form
  std::size_t partseplen = 0;
  for (std::size_t sep = 1; sep < text.size(); ++sep) {
    const std::size_t seplen = separatorat(text, sep);
    if (seplen == 0) continue;
    std::size_t begin = sep;
    while (begin > 0 && isdigit(text[begin - 1])) --begin;
    const std::string_view digits = text.substr(begin, sep - begin);
    int f = 0;
    int r = numberof(digits, f);
    if (r == 0 || r > count) continue;
    int which = 0;
    if (form == 2) {
      // Every two-digit run is the two-digit text of its number.
      if (digits.size() != 2) continue;
    } else if (f == 2) {
      if (count < 10) continue;
      which = 1;
    }
    const bool better = part == 0 || r < part || (r == part && which < partform) ||
                        (r == part && which == partform && seplen < partseplen);
    if (better) {
      part = r;
      partform = which;
      partseplen = seplen;
      at = begin;
      len = digits.size() + seplen + counttextlen;
    }
  }
  return part;
}

constexpr std::string_view kBlanks30 = "                              ";

}  // namespace

void subjectline(Sys& sys, std::string& textline, std::string& partext, bool write) {
  enter(sys, "subjectline");
  endresultstate(partext);
  upperinplace(textline);
  const std::string_view text = textline;
  if (text.find('/') == std::string_view::npos && text.find(" OF ") == std::string_view::npos) return;

  printat(sys, kSubjectNote.row, kSubjectNote.col, "Parsing subject line...");

  // The numbers tried are shown one by one, from 1 up to the one found.
  int form = 0;
  const int count = findcount(text, form);
  for (int r = 1; r <= (count == 0 ? 99 : count); ++r)
    printat(sys, kCountTried.row, kCountTried.col, twodigits(r));
  if (count < 2) {
    printat(sys, kSubjectNote.row, kSubjectNote.col, kBlanks30);
    return;
  }

  const std::size_t counttextlen = form == 1 ? plainlength(count) : 2;
  std::size_t partpos = std::string_view::npos;
  std::size_t partlen = 0;
  const int part = findpart(text, count, form, counttextlen, partpos, partlen);
  const int tried = part == 0 ? count : part;
  for (int r = 1; r <= tried; ++r) printat(sys, kPartTried.row, kPartTried.col, twodigits(r));
  printat(sys, kSubjectNote.row, kSubjectNote.col, kBlanks30);
  partstate(partext, twodigits(tried));

  if (partpos != std::string_view::npos) {
    std::string designation = textline.substr(partpos, partlen);
    textline.erase(partpos, partlen);
    textline += ' ';
    textline += designation;
  }
  if (write) writeline(sys, kFileCopy, textline);
}

int subjectset(std::string_view line, std::string& key) {
  // The key as the presort forms it: the text behind "Subject: " without one
  // leading "RE: " (any case), in upper case.
  std::string_view text = line.substr(line.size() < 9 ? line.size() : 9);
  if (text.size() >= 4 && upcase(text[0]) == 'R' && upcase(text[1]) == 'E' && text.substr(2, 2) == ": ")
    text.remove_prefix(4);
  key = upper(text);
  int form = 0;
  const int count = findcount(key, form);
  if (count < 2) return 0;
  std::size_t partpos = std::string_view::npos;
  std::size_t partlen = 0;
  findpart(key, count, form, form == 1 ? plainlength(count) : 2, partpos, partlen);
  if (partpos != std::string_view::npos) key.erase(partpos, partlen);
  // A key long enough to tell posts apart; the index stays small text.
  if (key.size() > kMaxSetKey) key.resize(kMaxSetKey);
  return count;
}

void rewrittensubject(Sys& sys, ArticleState& art, std::string_view next) {
  enter(sys, "subjectline");
  if (next != art.rewritten) writeline(sys, kFileCopy, art.rewritten);
  art.rewritten.clear();
}

}  // namespace zem
