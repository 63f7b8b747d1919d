#include "core/errortrap.h"

#include <gtest/gtest.h>

#include "platform/doscodes.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::crlf;
using testing::readfile;
using testing::writefile;

TEST(ErrorTrap, LogLineFormatAndMessages) {
  testing::Rig rig;
  struct Case {
    int code;
    const char* proc;
    const char* line;
  } cases[] = {
      {53, "currdir", "Code  53 File not found in currdir"},
      {15, "x", "Code  15 Unknown error in x"},
      {8, "y", "Code  8 Label not definded in y"},
      {52, "endline", "Code  52 Bad file name or number in endline"},
      {76, "uucat out C:\\w", "Code  76 Path not found in uucat out C:\\w"},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    rig.sys.err.procname = std::string(c.proc);
    fail(rig.sys, c.code);
    expected.push_back(c.line);
    EXPECT_EQ(rig.screen.rowtext(22).substr(0, 44), (c.line + std::string(44, ' ')).substr(0, 44));
  }
  rig.sys.files.close(kFileLog);
  EXPECT_EQ(rig.log(), expected);
  EXPECT_EQ(rig.sys.err.errcount, 5);
}

// A failure under the counted-only trap is counted and clears the error
// line's first 44 columns, and nothing else: no line on the screen, no log
// created or emptied. The first failure written afterwards creates the log
// anew; the ordinary trap is back once the counted-only one ends, also for
// a procedure entered under it.
TEST(ErrorTrap, CountedOnlyFailuresNeitherShowNorTouchTheLog) {
  testing::Rig rig;
  writefile("zemplaro.err", "old log\r\n");
  rig.screen.locate(22, 1);
  rig.screen.print(std::string(60, 'x'), false);
  {
    CountedOnly counted(rig.sys);
    enter(rig.sys, "subjectline");
    EXPECT_EQ(rig.sys.err.trap, TrapMode::kCounted);
    fail(rig.sys, kBadFileNameOrNumber);
    fail(rig.sys, kFileNotFound);
  }
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
  EXPECT_EQ(rig.sys.err.errcount, 2);
  EXPECT_EQ(rig.sys.err.errlogged, 0);
  EXPECT_EQ(rig.screen.rowtext(22), std::string(44, ' ') + std::string(16, 'x') + std::string(20, ' '));
  EXPECT_FALSE(rig.sys.files.isopen(kFileLog));
  EXPECT_EQ(readfile("zemplaro.err"), "old log\r\n");
  fail(rig.sys, kBadFileNameOrNumber);  // the same code in the same procedure, ordinary: logged
  rig.sys.files.close(kFileLog);
  EXPECT_EQ(rig.log(), std::vector<std::string>{"Code  52 Bad file name or number in subjectline"});
  // Counted failures take their part of the limit.
  testing::Rig limit;
  limit.sys.err.errlimit = 2;
  CountedOnly counted(limit.sys);
  fail(limit.sys, 52);
  fail(limit.sys, 52);
  EXPECT_THROW(fail(limit.sys, 52), EndRun);
}

TEST(ErrorTrap, OldLogStaysUntilTheFirstFailure) {
  testing::Rig rig;
  writefile("zemplaro.err", "old\r\n");
  writefile("in.txt", "a\r\n");
  std::string line;
  openin(rig.sys, 1, "in.txt");
  readline(rig.sys, 1, line);
  closefile(rig.sys, 1);
  closefile(rig.sys, 4);  // closing a number that is not open is no failure
  EXPECT_EQ(readfile("zemplaro.err"), "old\r\n");
  writeline(rig.sys, 0, "x");  // number 0 is never open
  rig.sys.files.close(kFileLog);
  EXPECT_EQ(rig.log(), std::vector<std::string>{"Code  52 Bad file name or number in "});
}

TEST(ErrorTrap, ShortLineAfterLongLeavesTheTailVisible) {
  testing::Rig rig;
  rig.sys.err.procname = std::string(70, 'p');
  fail(rig.sys, 53);
  rig.sys.err.procname = "q";
  fail(rig.sys, 53);
  std::string row = rig.screen.rowtext(22);
  EXPECT_EQ(row.substr(0, 28), "Code  53 File not found in q");
  EXPECT_EQ(row.substr(44, 36), std::string(36, 'p'));
}

TEST(ErrorTrap, FailedStepHasNoEffectAndFailedEofEndsLoops) {
  testing::Rig rig;
  std::string line = "before";
  EXPECT_FALSE(readline(rig.sys, 1, line));
  EXPECT_EQ(line, "before");
  int rounds = 0;
  while (!atend(rig.sys, 1) && rounds < 10) ++rounds;
  EXPECT_EQ(rounds, 0);
  EXPECT_EQ(rig.sys.err.errcount, 2);
}

TEST(ErrorTrap, SkipTrapAbandonsSilently) {
  testing::Rig rig;
  setskip(rig.sys);
  EXPECT_THROW(openin(rig.sys, 1, "missing.dlu"), SkipGroup);
  EXPECT_EQ(rig.sys.err.errcount, 0);
  EXPECT_FALSE(testing::exists("zemplaro.err"));
  enter(rig.sys, "subjectline");  // arming the ordinary trap ends the skip trap
  EXPECT_NO_THROW(openin(rig.sys, 1, "missing.dlu"));
  EXPECT_EQ(rig.sys.err.errcount, 1);
  enter(rig.sys, "dlusort", false);
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
}

TEST(ErrorTrap, LimitEndsTheRun) {
  testing::Rig rig;
  rig.sys.err.errlimit = 3;
  for (int i = 0; i < 3; ++i) fail(rig.sys, 61);
  try {
    fail(rig.sys, 61);
    FAIL() << "no end";
  } catch (const EndRun& end) {
    EXPECT_EQ(end.status, 2);
    EXPECT_FALSE(end.message.empty());
  }
  rig.sys.files.close(kFileLog);
  EXPECT_EQ(rig.log().size(), 3u);
  EXPECT_EQ(rig.sys.err.errlogged, 3);
  rig.sys.err.errlimit = 0;  // 0 ends at the first failure
  EXPECT_THROW(fail(rig.sys, 61), EndRun);
}

TEST(ErrorTrap, UnloggableFailuresEndTheRun) {
  testing::Rig rig;
  rig.sys.err = ErrorState{};  // settings empty, as before start-up and after the reset
  rig.sys.err.trap = TrapMode::kOrdinary;
  EXPECT_THROW(fail(rig.sys, 53), EndRun);
  testing::Rig nolog;
  nolog.sys.err.logpath = "nodir\\zemplaro.err";
  EXPECT_THROW(fail(nolog.sys, 53), EndRun);
  // A full disk under the log: the line that cannot be written ends the run.
  testing::Rig full;
  full.fs.inject({FsCall::kOpen, "zemplaro.err", 1, false, kDiskFull});
  EXPECT_THROW(fail(full.sys, 53), EndRun);
}

TEST(ErrorTrap, InjectedFaultsGoThroughTheTrap) {
  testing::Rig rig;
  rig.fs.inject({FsCall::kWrite, "out.txt", 1, true, kDiskFull});
  rig.sys.err.procname = "passthruline";
  openout(rig.sys, 3, "out.txt");
  for (int i = 0; i < 3; ++i) writeline(rig.sys, 3, std::string(600000, 'x'));
  closefile(rig.sys, 3);
  rig.sys.files.close(kFileLog);
  auto log = rig.log();
  ASSERT_FALSE(log.empty());
  for (auto& l : log) EXPECT_EQ(l, "Code  61 Disk full in passthruline");
  EXPECT_GT(rig.sys.files.lost(3), 0);
}

}  // namespace
}  // namespace zem
