#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runstate.h"
#include "extract/extract.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::lines;
using testing::readfile;

enum Note { kUntouched, kCleared };

struct Case {
  std::string line;
  std::string partext;
  std::string rewritten;
  bool written;  // the rewritten line reaches the rewritten group file
  Note note;     // row 13 afterwards
};

TEST(SubjectLine, FindsPartDesignationsAndRewritesTheSubject) {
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
  const std::string marks(80, '#');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::Rig rig;
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "copy.txt"), 0);
    rig.screen.locate(13, 1);
    rig.screen.print(marks, false);
    std::string textline = c.line;
    std::string partext = "u01";
    subjectline(rig.sys, textline, partext);
    rig.sys.files.close(kFileCopy);

    EXPECT_EQ(partext, c.partext);
    EXPECT_EQ(textline, c.rewritten);
    EXPECT_EQ(lines(readfile("copy.txt")), c.written ? std::vector<std::string>{c.rewritten}
                                                     : std::vector<std::string>{});
    const std::string note = rig.screen.rowtext(13);
    if (c.note == kUntouched)
      EXPECT_EQ(note, marks);
    else
      EXPECT_EQ(note, marks.substr(0, 11) + std::string(30, ' ') + marks.substr(41));
    EXPECT_EQ(rig.sys.err.procname, "subjectline");
    EXPECT_EQ(rig.sys.err.errcount, 0);
  }
}

// The presort calls the parser while the rewritten group file is not open:
// the failed write is counted but neither shown nor logged.
TEST(SubjectLine, WithoutTheRewrittenFileOpenTheFailedWriteIsOnlyCounted) {
  testing::Rig rig;
  std::string textline = "PIC.JPG (2/3)";
  std::string partext;
  subjectline(rig.sys, textline, partext);
  EXPECT_EQ(partext, "02");
  EXPECT_EQ(textline, "PIC.JPG () 2/3");
  EXPECT_EQ(rig.sys.err.errcount, 1);
  EXPECT_TRUE(rig.log().empty());
  EXPECT_EQ(rig.screen.rowtext(22), std::string(80, ' '));
}

}  // namespace
}  // namespace zem
