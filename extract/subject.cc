// The subject-line parser: finds a part designation such as '2/5', '03/12' or
// 'PART 2 OF 5', leaves the part number in `partext` and moves the
// designation to the end of the upper-cased subject.
//
// Numbers are matched whole: a count must not be followed by a digit and a
// part number must not be preceded by one, so '/1' does not match inside
// '/12' and '2/' does not match inside '12/'.
#include <cstddef>
#include <string_view>

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/state.h"
#include "platform/dostext.h"
#include "screen/fields.h"

namespace zem {
namespace {

// A short search text built without allocating.
struct Needle {
  char buf[16];
  std::size_t len = 0;
  Needle& add(std::string_view s) {
    for (char c : s) buf[len++] = c;
    return *this;
  }
  std::string_view view() const { return {buf, len}; }
};

// The plain text ("7", "12") and the two-digit text ("07", "12") of 1 to 99.
struct NumberTexts {
  char plain[2];
  std::size_t plainlen;
  char two[2];
  explicit NumberTexts(int r) {
    two[0] = static_cast<char>('0' + r / 10);
    two[1] = static_cast<char>('0' + r % 10);
    if (r < 10) {
      plain[0] = two[1];
      plainlen = 1;
    } else {
      plain[0] = two[0];
      plain[1] = two[1];
      plainlen = 2;
    }
  }
  std::string_view p() const { return {plain, plainlen}; }
  std::string_view d() const { return {two, 2}; }
};

// A count: the search text occurs with no digit right after it.
bool findcount(std::string_view text, std::string_view needle) {
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    std::size_t after = at + needle.size();
    if (after >= text.size() || !isdigit(text[after])) return true;
  }
  return false;
}

// A part number: the first place where the search text occurs with no digit
// right before it, or npos.
std::size_t findpart(std::string_view text, std::string_view needle) {
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
    if (at == 0 || !isdigit(text[at - 1])) return at;
  return std::string_view::npos;
}

}  // namespace

void subjectline(Sys& sys, std::string& textline, std::string& partext) {
  enter(sys, "subjectline");
  endresultstate(partext);
  upperinplace(textline);
  const std::string_view text = textline;
  if (text.find('/') == std::string_view::npos && text.find(" OF ") == std::string_view::npos) return;

  printat(sys, kSubjectNote.row, kSubjectNote.col, "Parsing subject line...");

  int count = 0;
  int form = 0;
  for (int r = 1; r <= 99 && count == 0; ++r) {
    NumberTexts n(r);
    printat(sys, kCountTried.row, kCountTried.col, n.d());
    if (findcount(text, Needle{}.add("/").add(n.p()).view()) ||
        findcount(text, Needle{}.add(" OF ").add(n.p()).view())) {
      count = r;
      form = 1;
    } else if (findcount(text, Needle{}.add("/").add(n.d()).view()) ||
               findcount(text, Needle{}.add(" OF ").add(n.d()).view())) {
      count = r;
      form = 2;
    }
  }
  if (count < 2) {
    printat(sys, kSubjectNote.row, kSubjectNote.col, std::string(30, ' '));
    return;
  }

  const NumberTexts c(count);
  const std::string_view counttext = form == 1 ? c.p() : c.d();
  std::size_t partpos = std::string_view::npos;
  std::size_t partlen = 0;
  int tried = 0;
  for (int r = 1; r <= count && partpos == std::string_view::npos; ++r) {
    tried = r;
    NumberTexts n(r);
    printat(sys, kPartTried.row, kPartTried.col, n.d());
    // The part number in the count's form; with a two-digit count, a one-digit
    // part may also stand in two-digit form ('03/12').
    std::string_view forms[2] = {form == 1 ? n.p() : n.d(), n.d()};
    const int nforms = form == 1 && count >= 10 && r < 10 ? 2 : 1;
    for (int f = 0; f < nforms && partpos == std::string_view::npos; ++f) {
      for (std::string_view sep : {std::string_view("/"), std::string_view(" OF ")}) {
        Needle needle = Needle{}.add(forms[f]).add(sep);
        partpos = findpart(text, needle.view());
        if (partpos != std::string_view::npos) {
          partlen = needle.len + counttext.size();
          break;
        }
      }
    }
  }
  printat(sys, kSubjectNote.row, kSubjectNote.col, std::string(30, ' '));
  partstate(partext, NumberTexts(tried).d());

  if (partpos != std::string_view::npos) {
    std::string designation = textline.substr(partpos, partlen);
    textline.erase(partpos, partlen);
    textline += ' ';
    textline += designation;
  }
  writeline(sys, kFileCopy, textline);
}

}  // namespace zem
