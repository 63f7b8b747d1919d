/*
 * Checks how start-up turns the command tail and zemplaro.cfg into a RunState. Each case builds
 * its own Rig, writes the configuration where one is wanted, and then runs startup, or the whole
 * program for the help text. The results are read back from the RunState, the virtual screen and
 * the error log. The Rig has to come before writefile, since the file must land in the directory
 * that run works in.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "core/errortrap.h"
#include "app/startup.h"
#include "app/zemplaro.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::crlf;
using testing::writefile;

// Names are padded to kHelpColumn, 9: "help" gets five spaces and "-catyenc", eight characters
// long, gets one. A change to the option table must be repeated here.
const std::vector<std::string> kHelp = {
    "ZEMPLARO command line options:",
    "help     This message only.",
    "-cat64   Do not concatentate multi-part BASE64 results.",
    "-catuue  Do not concatentate multi-part UUENCODE results.",
    "-catyenc Do not concatenate multi-part yEnc results.",
    "-decode  Also decode the results into the files they carry.",
    "-fix664  Do not fix applefile results.",
    "-fixu64  Do not fix MIME format UUENCODE results.",
    "-qv      Do not return to Quo-vanda.",
    "-sort    Do not presort message files.",
};

// The last tail also holds -SORT: help is tested before the flags are set, so it wins.
TEST(Startup, HelpAnywhereInTheTailPrintsTheOptionsAndEnds) {
  for (const char* tail : {"HELP", "--HELP", "C:\\XHELPX", "-SORT HELP"}) {
    testing::Rig rig;
    writefile("zemplaro.cfg", crlf({"out\\", "a.dlu"}));
    rig.screen.locate(3, 1);  // wherever the cursor stands
    Outcome out = zemplaro(rig.platform(), tail);
    EXPECT_EQ(out.status, 0);
    // A screen row is 80 columns wide, so the expected text is filled up with spaces.
    for (std::size_t i = 0; i < kHelp.size(); ++i) EXPECT_EQ(rig.screen.rowtext(3 + static_cast<int>(i)), kHelp[i] + std::string(80 - kHelp[i].size(), ' '));
    EXPECT_EQ(rig.screen.rowtext(1), std::string(80, ' '));
    // The help branch returns before errorsettings and armordinary, so the run leaves no log.
    EXPECT_FALSE(testing::exists("zemplaro.err"));
    EXPECT_TRUE(rig.exec.started.empty());
  }
}

// Only the option's name is raised to upper case before the search, so the tails here are upper
// case already. The hyphen is part of the name: "X-QVY" sets optqv, while "/QV SORT" sets nothing.
TEST(Startup, OptionsAreSubstringsInAnyCase) {
  struct Case {
    const char* tail;
    int qv, sort, fix664, fixu64, cat64, catuue;
  } cases[] = {
      {"", 0, 0, 0, 0, 0, 0},
      {"-SORTX", 0, 1, 0, 0, 0, 0},
      {"-FIXU64", 0, 0, 0, 1, 0, 0},
      {"-CATUUE", 0, 0, 0, 0, 0, 1},
      {"-CAT64 -FIX664", 0, 0, 1, 0, 1, 0},
      {"X-QVY -CATUUE -SORT", 1, 1, 0, 0, 0, 1},
      {"/QV SORT", 0, 0, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    testing::Rig rig;
    writefile("zemplaro.cfg", crlf({"out\\"}));
    RunState run;
    ASSERT_TRUE(startup(rig.sys, run, c.tail));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::array{run.optqv, run.optsort, run.optfix664, run.optfixu64, run.optcat64, run.optcatuue}),
              (std::array{c.qv, c.sort, c.fix664, c.fixu64, c.cat64, c.catuue}))
        << c.tail;
  }
}

// Each option of the table, given alone, sets its own flag and no other.
TEST(Startup, EachOptionSetsItsOwnFlag) {
  for (const Option& given : kOptions) {
    if (given.flag == nullptr) continue;
    std::string tail = given.name;
    for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    testing::Rig rig;
    writefile("zemplaro.cfg", crlf({"out\\"}));
    RunState run;
    ASSERT_TRUE(startup(rig.sys, run, tail));
    for (const Option& o : kOptions) {
      if (o.flag != nullptr) {
        // Both loops walk the same table by reference, so equal addresses mean the same option.
        EXPECT_EQ(run.*o.flag, &o == &given ? 1 : 0) << tail << " " << o.name;
      }
    }
  }
}

// Group lines of fewer than two characters are dropped, so "" and "b" vanish while "cd" stays, and
// leading spaces are kept. An empty directory line stays empty and gets no separator.
TEST(Startup, ConfigurationLines) {
  struct Case {
    std::string cfg;
    std::string outdir;
    std::vector<std::string> groups;
  } cases[] = {
      {crlf({"C:\\OUT\\", "a.dlu", "", "b", "cd", "  x y.dlu"}), "C:\\OUT\\", {"a.dlu", "cd", "  x y.dlu"}},
      {crlf({"", "a.dlu"}), "", {"a.dlu"}},
      // A directory without its final separator gets one.
      {crlf({"x"}), "x\\", {}},
      {crlf({"out", "a.dlu"}), "out\\", {"a.dlu"}},
      {crlf({"out/"}), "out/", {}},
      {"out\\\r\nlast.dlu", "out\\", {"last.dlu"}},  // no line end on the last line
  };
  for (auto& c : cases) {
    testing::Rig rig;
    writefile("zemplaro.cfg", c.cfg);
    RunState run;
    startup(rig.sys, run, "");
    EXPECT_EQ(run.outdir, c.outdir);
    // Place 0 of grouplist is unused; names start at 1.
    std::vector<std::string> got(run.grouplist.begin() + 1, run.grouplist.begin() + 1 + run.groupcount);
    EXPECT_EQ(got, c.groups);
    EXPECT_EQ(rig.sys.err.errcount, 0);
    EXPECT_EQ(rig.sys.err.logpath, rig.dosdir() + "\\zemplaro.err");
    EXPECT_EQ(run.startdir, rig.dosdir());
  }
}

TEST(Startup, MissingAndEmptyConfiguration) {
  {
    testing::Rig rig;
    RunState run;
    startup(rig.sys, run, "");
    rig.sys.files.close(kFileLog);
    auto log = rig.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Code  53 File not found in currdir");
    EXPECT_LE(log.size(), 3u);  // the loop over the unopened file ends
    EXPECT_EQ(run.groupcount, 0);
  }
  {
    testing::Rig rig;
    writefile("zemplaro.cfg", "");
    RunState run;
    startup(rig.sys, run, "");
    rig.sys.files.close(kFileLog);
    // The one error comes from reading the directory line; the group loop then finds the end at
    // once and adds none.
    EXPECT_EQ(rig.log(), std::vector<std::string>{"Code  62 Input past end of file in currdir"});
    EXPECT_EQ(run.outdir, "");
  }
}

TEST(Startup, NamesBeyondTheHundredthAreRefused) {
  testing::Rig rig;
  std::vector<std::string> cfg{"out\\"};
  for (int i = 1; i <= 150; ++i) cfg.push_back("g" + std::to_string(i) + ".dlu");
  writefile("zemplaro.cfg", crlf(cfg));
  RunState run;
  startup(rig.sys, run, "");
  rig.sys.files.close(kFileLog);
  // The count goes on past the last place, so it is 150 although 100 names are stored; each of the
  // other 50 logs one error.
  EXPECT_EQ(run.groupcount, 150);
  EXPECT_EQ(run.grouplist[100], "g100.dlu");
  auto log = rig.log();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log[0], "Code  9 Subscript out of range in currdir");
}

}  // namespace
}  // namespace zem
