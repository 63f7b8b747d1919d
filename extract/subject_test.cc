/*
 * Runs the subject-line parser against expected results and against a second, slower
 * implementation. A table first fixes texts, part numbers, file output and screen row for chosen
 * subjects, and another fixes set counts and keys. The comparison then feeds generated subjects to
 * both implementations, each on its own recording screen, and requires equal texts, screen calls
 * and numbers of errors. So a change to the order of what the parser prints fails here even when
 * its result is right. The last test covers a write to a file that is not open, inside and outside
 * a CountedOnly scope.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/errortrap.h"
#include "core/runstate.h"
#include "core/text.h"
#include "extract/subject.h"
#include "platform/dostext.h"
#include "screen/fields.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::lines;
using testing::readfile;

// Untouched means the parser returned before printing its note, for want of a separator. Cleared
// also covers subjects like '(1/1)', where the note was shown and blanked although no usable count
// was found.
enum Note { kUntouched, kCleared };

struct Case {
  std::string line;
  std::string partext;
  std::string rewritten;
  bool written;  // the rewritten line reaches the rewritten group file
  Note note;     // row 13 afterwards
};

TEST(SubjectLine, FindsPartDesignationsAndRewritesTheSubject) {
  // Taking '1 OF 2' out of 'PART 1 OF 2' leaves 'PART ' with its blank, and the move adds another,
  // hence two blanks in the result. In 'PART TWO/3' no number stands before the slash: the count 3
  // becomes the part number, nothing moves, and the line is still written.
  const Case cases[] = {
      {"Subject: pic.jpg (2/3)", "02", "SUBJECT: PIC.JPG () 2/3", true, kCleared},
      {"Subject: Part 1 of 2", "01", "SUBJECT: PART  1 OF 2", true, kCleared},
      {"Subject: pics [03/05]", "03", "SUBJECT: PICS [] 03/05", true, kCleared},
      {"Subject: hello", "", "SUBJECT: HELLO", false, kUntouched},
      {"Subject: file (1/1)", "", "SUBJECT: FILE (1/1)", false, kCleared},
      {"Subject: a/b", "", "SUBJECT: A/B", false, kCleared},
      {"Subject: part two/3", "03", "SUBJECT: PART TWO/3", true, kCleared},
      {"Subject: x 2/3", "02", "SUBJECT: X  2/3", true, kCleared},
      {"Subject: lower of 2 (1/2)", "01", "SUBJECT: LOWER OF 2 () 1/2", true, kCleared},
      // Numbers are matched whole.
      {"Subject: pic.jpg (3/12)", "03", "SUBJECT: PIC.JPG () 3/12", true, kCleared},
      {"Subject: pic.jpg (11/12)", "11", "SUBJECT: PIC.JPG () 11/12", true, kCleared},
      {"Subject: x [03/12]", "03", "SUBJECT: X [] 03/12", true, kCleared},
      {"Subject: a (1/123)", "", "SUBJECT: A (1/123)", false, kCleared},
      {"Subject: Part 10 of 12", "10", "SUBJECT: PART  10 OF 12", true, kCleared},
      {"Subject: party 12/24 pics (2/3)", "02", "SUBJECT: PARTY 12/24 PICS () 2/3", true, kCleared},
      {"Subject: pics 99/99", "99", "SUBJECT: PICS  99/99", true, kCleared},
  };
  // Marks rather than blanks fill the row, so that cells the parser blanked can be told from cells
  // it left alone.
  const std::string marks(80, '#');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::Rig rig;
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "copy.txt"), 0);
    rig.screen.locate(13, 1);
    rig.screen.print(marks, false);
    std::string textline = c.line;
    // A leftover value: subjects without a count of 2 or more must come out with an empty part
    // number.
    std::string partext = "u01";
    subjectline(rig.sys, textline, partext);
    rig.sys.files.close(kFileCopy);

    EXPECT_EQ(partext, c.partext);
    EXPECT_EQ(textline, c.rewritten);
    EXPECT_EQ(lines(readfile("copy.txt")), c.written ? std::vector<std::string>{c.rewritten}
                                                     : std::vector<std::string>{});
    const std::string note = rig.screen.rowtext(13);
    // The blanking covers columns 12 to 41 and nothing beside them, which is enough for the 23
    // characters of the note.
    if (c.note == kUntouched)
      EXPECT_EQ(note, marks);
    else
      EXPECT_EQ(note, marks.substr(0, 11) + std::string(30, ' ') + marks.substr(41));
    EXPECT_EQ(rig.sys.err.procname, "subjectline");
    EXPECT_EQ(rig.sys.err.errcount, 0);
  }
}

// The parser as a plain search, number by number: for each count from 1 up
// four searches, for each part number up to the count two or four. The
// parser finds the same in one look at the separators; both must show and
// give the same.
namespace plain {

// Holds for 0 to 99 only, since r / 10 must be a single digit.
std::string twodigits(int r) { return std::string{static_cast<char>('0' + r / 10), static_cast<char>('0' + r % 10)}; }
std::string plaintext(int r) { return std::to_string(r); }

// A hit followed by a digit is only the start of a longer number, so the search goes on: in 'A/12
// B/1' the needle '/1' fails at the first slash and succeeds at the second.
bool findcount(std::string_view text, const std::string& needle) {
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    std::size_t after = at + needle.size();
    if (after >= text.size() || !isdigit(text[after])) return true;
  }
  return false;
}

// The mirror case, with the digit in front: in '12/24 PICS (2/3)' the needle '2/' is rejected
// inside '12/' and found behind the bracket.
std::size_t findpart(std::string_view text, const std::string& needle) {
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
    if (at == 0 || !isdigit(text[at - 1])) return at;
  return std::string_view::npos;
}

// Must print the same texts at the same places in the same order as the parser under test, because
// the recorded calls are compared too.
void subjectline(Sys& sys, std::string& textline, std::string& partext) {
  enter(sys, "subjectline");
  partext.clear();
  upperinplace(textline);
  const std::string text = textline;
  if (text.find('/') == std::string::npos && text.find(" OF ") == std::string::npos) return;
  printat(sys, kSubjectNote.row, kSubjectNote.col, "Parsing subject line...");
  int count = 0;
  int form = 0;
  // Counting upwards makes the least count win, and the plain text goes before the two-digit one.
  // From 10 on the two are the same text, so form 2 can only come from counts below 10. Without a
  // count, all the numbers 1 to 99 are shown.
  for (int r = 1; r <= 99 && count == 0; ++r) {
    printat(sys, kCountTried.row, kCountTried.col, twodigits(r));
    if (findcount(text, "/" + plaintext(r)) || findcount(text, " OF " + plaintext(r))) {
      count = r;
      form = 1;
    } else if (findcount(text, "/" + twodigits(r)) || findcount(text, " OF " + twodigits(r))) {
      count = r;
      form = 2;
    }
  }
  if (count < 2) {
    printat(sys, kSubjectNote.row, kSubjectNote.col, std::string(30, ' '));
    return;
  }
  const std::string counttext = form == 1 ? plaintext(count) : twodigits(count);
  std::size_t partpos = std::string::npos;
  std::size_t partlen = 0;
  int tried = 0;
  // The least part number wins wherever it stands. For '12/24 PICS (2/3)' the count is 3, 1 is not
  // found, and 2 is found in the brackets, giving a designation of 2 + 1 = 3 characters.
  for (int r = 1; r <= count && partpos == std::string::npos; ++r) {
    tried = r;
    printat(sys, kPartTried.row, kPartTried.col, twodigits(r));
    const std::string forms[2] = {form == 1 ? plaintext(r) : twodigits(r), twodigits(r)};
    // A zero-padded part is accepted beside a plain count only when the count has two digits:
    // '03/12' gives part 3, while '03/5' finds no part and ends with 05, the count.
    const int nforms = form == 1 && count >= 10 && r < 10 ? 2 : 1;
    for (int f = 0; f < nforms && partpos == std::string::npos; ++f) {
      for (const char* sep : {"/", " OF "}) {
        const std::string needle = forms[f] + sep;
        partpos = findpart(text, needle);
        if (partpos != std::string::npos) {
          partlen = needle.size() + counttext.size();
          break;
        }
      }
    }
  }
  printat(sys, kSubjectNote.row, kSubjectNote.col, std::string(30, ' '));
  // When no part was found the loop ran to its end, so this is the count.
  partext = twodigits(tried);
  if (partpos != std::string::npos) {
    std::string designation = textline.substr(partpos, partlen);
    textline.erase(partpos, partlen);
    textline += ' ';
    textline += designation;
  }
  writeline(sys, kFileCopy, textline);
}

}  // namespace plain

// Every screen call, in order, as one text.
class Calls : public ScreenModel {
 public:
  // Recorded and then passed on, so the screen model behaves as it would without the recording.
  void locate(int row, int col) override {
    seen += "@" + std::to_string(row) + "," + std::to_string(col);
    ScreenModel::locate(row, col);
  }
  // The mark in front of the text tells a print with a new line from one without, which the text
  // alone would not show.
  void print(std::string_view text, bool newline) override {
    seen += newline ? "|" : "'";
    seen += text;
    ScreenModel::print(text, newline);
  }
  std::string seen;
};

// The defaulted comparison covers all the members, so a difference in screen calls or errors
// counts as much as one in the text.
struct Outcome {
  std::string textline, partext, calls;
  long errcount;
  bool operator==(const Outcome&) const = default;
};

// A parser on a screen of its own; one run's log takes the failed writes.
struct Parser {
  // The screen is declared before sys, so it exists when sys is built on it and outlives it.
  explicit Parser(testing::Rig& rig) : sys(Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}) {
    testing::armlog(sys, rig.dosdir());
  }
  template <class Parse>
  Outcome operator()(const std::string& subject, Parse&& parse) {
    // errcount first holds the total before the run and then the run's own share, as sys is reused
    // from subject to subject. The copy file is not opened here, so an attempted write shows up as
    // a counted error.
    Outcome o{subject, "x", "", sys.err.errcount};
    screen.seen.clear();
    parse(sys, o.textline, o.partext);
    o.calls = screen.seen;
    o.errcount = sys.err.errcount - o.errcount;
    return o;
  }
  Calls screen;
  Sys sys;
};

// Every part of a post gives the same key: the presort's, without the
// designation.
TEST(SubjectLine, TheSetOfASubject) {
  // Only one leading 'Re: ' is dropped, so 're: Re: x' keeps the second.
  const struct {
    const char* line;
    int count;
    const char* key;
  } cases[] = {
      {"Subject: pic.jpg (2/5)", 5, "PIC.JPG ()"},
      {"Subject: Re: pic.jpg (5/5)", 5, "PIC.JPG ()"},
      {"Subject: re: Re: x [03/12]", 12, "RE: X []"},
      {"Subject: Part 2 of 3", 3, "PART "},
      {"Subject: party 12/24 pics (2/3)", 3, "PARTY 12/24 PICS ()"},
      {"Subject: hello", 0, ""},
      {"Subject: file (1/1)", 0, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string key = "stale";
    EXPECT_EQ(subjectset(c.line, key), c.count);
    // Without a set the key's content is not laid down here.
    if (c.count != 0) {
      EXPECT_EQ(key, c.key);
    }
  }
  std::string key;
  // The designation lies far behind the cut, yet it is counted: the key is shortened only after
  // the search.
  EXPECT_EQ(subjectset("Subject: " + std::string(1000, 'x') + " (1/2)", key), 2);
  EXPECT_EQ(key, std::string(kMaxSetKey, 'X'));
}

TEST(SubjectLine, FindsWhatTheSearchNumberByNumberFinds) {
  std::vector<std::string> subjects;
  // Every designation of two numbers from 0 to 100, in each form.
  for (int k = 0; k <= 100; ++k)
    for (int n = 0; n <= 100; ++n)
      for (const char* form : {"%d/%d", "%02d/%02d", "%d of %d", "%d/%02d", "%02d OF %d"}) {
        // 0 and 100 lie just outside the accepted numbers 1 to 99, so the limits are tried on both
        // sides.
        char buf[64];
        std::snprintf(buf, sizeof buf, form, k, n);
        subjects.push_back(std::string("Subject: pic (") + buf + ")");
      }
  // Texts made of separators, numbers and letters, as they come.
  const char* pieces[] = {"/", " OF ", " of ", "OF", " ", "0", "1", "2", "3", "7", "9", "10", "12", "24", "99", "100",
                          "05", "5", "02", "00", "007", "X", "(", ")", "[", "]", "PART", "/1", "/12", "12/24", " Of 1", "Re: "};
  // The fixed seed repeats the same texts from run to run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(18);
  for (int k = 0; k < 20000; ++k) {
    // Half the texts go without the prefix, so a separator may stand at the very start, where no
    // part number can precede it.
    std::string s = k % 2 ? "Subject: " : "";
    for (int n = std::uniform_int_distribution<int>(1, 12)(rng); n > 0; --n)
      s += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
    subjects.push_back(s);
  }
  testing::Rig rig;
  Parser reference(rig), parser(rig);
  for (const std::string& s : subjects) {
    const Outcome want = reference(s, plain::subjectline);
    // The lambda supplies the default for `write`; Parser passes three arguments, and a function
    // pointer would lose the default.
    const Outcome got = parser(s, [](Sys& sys, std::string& t, std::string& p) { subjectline(sys, t, p); });
    ASSERT_EQ(got, want) << s << "\n  got: " << got.textline << " [" << got.partext << "] " << got.calls
                         << "\n want: " << want.textline << " [" << want.partext << "] " << want.calls;
  }
}

// The presort calls the parser while the rewritten group file is not open,
// under the counted-only trap: the failed write is counted but neither
// shown nor logged. Elsewhere that write's failure is logged as any other.
TEST(SubjectLine, WithoutTheRewrittenFileOpenTheFailedWriteIsOnlyCounted) {
  testing::Rig rig;
  std::string textline = "PIC.JPG (2/3)";
  std::string partext;
  {
    // The scope ends before the checks, and the trap must then be back to ordinary.
    CountedOnly counted(rig.sys);
    subjectline(rig.sys, textline, partext);
  }
  EXPECT_EQ(partext, "02");
  EXPECT_EQ(textline, "PIC.JPG () 2/3");
  EXPECT_EQ(rig.sys.err.errcount, 1);
  EXPECT_FALSE(testing::exists("zemplaro.err"));
  EXPECT_EQ(rig.screen.rowtext(22), std::string(80, ' '));
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
  // The first run moved the designation, so the subject is set afresh for the second.
  textline = "PIC.JPG (2/3)";
  subjectline(rig.sys, textline, partext);
  rig.sys.files.close(kFileLog);
  // Two writes failed but only the second, outside the scope, left an entry.
  EXPECT_EQ(rig.log(), std::vector<std::string>{"Code  52 Bad file name or number in subjectline"});
}

}  // namespace
}  // namespace zem
