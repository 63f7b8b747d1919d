/*
 * Runs dir command lines through ListingInterpreter on a real directory and compares the listing
 * files byte for byte, or by their fourth line. The cases cover patterns, sorting, the full
 * header, refused commands, and listings repeated while files come and go. Files made with
 * writefile() bypass the FileSystem under test, while those made through fs are changes it knows
 * of.
 */
#include "platform/interpreter.h"

#include <gtest/gtest.h>

#include "platform/dosfiles.h"
#include "tests/tempfiles.h"

namespace zem {
namespace {

using testing::crlf;
using testing::readfile;
using testing::writefile;

// shell keeps a reference to fs, so fs must be declared before it.
class ListingTest : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  HostFileSystem fs;
  ListingInterpreter shell{fs};
};

TEST_F(ListingTest, BareListingsByPattern) {
  // "cc.601" must stay out of "c.6*", and "c.64" must sort after "c.610".
  for (const char* n : {"b.u01", "a.u01", "a.u02", "a.uue", "x.664", "y.664", "c.601", "c.610", "c.602",
                        "c.64", "c.6", "cc.601", "my pic.u01", "my pic.u02", "q'\"x.u01"})
    writefile(n, "");
  testing::makedir("d.u01");  // directories are not listed
  struct Case {
    const char* cmd;
    const char* out;
    std::string expected;
  } cases[] = {
      {"dir /b *.u01 > zemplaro.tmp", "zemplaro.tmp", crlf({"a.u01", "b.u01", "my pic.u01", "q'\"x.u01"})},
      {"dir /b *.664 > zemplaro.tmp", "zemplaro.tmp", crlf({"x.664", "y.664"})},
      {"dir /b *.u64 > zemplaro.tmp", "zemplaro.tmp", ""},
      {"dir /b /oe c.6* > zemplaro.t2", "zemplaro.t2", crlf({"c.6", "c.601", "c.602", "c.610", "c.64"})},
      {"dir /b /oe a.u* > zemplaro.t2", "zemplaro.t2", crlf({"a.u01", "a.u02", "a.uue"})},
      {"dir /b /oe my pic.u* > zemplaro.t2", "zemplaro.t2", crlf({"my pic.u01", "my pic.u02"})},
      {"dir /b /oe q'\"x.u* > zemplaro.t2", "zemplaro.t2", crlf({"q'\"x.u01"})},
  };
  // Neither listing file matches a pattern used here, so one left by an earlier case cannot turn
  // up in a later one.
  for (auto& c : cases) {
    ASSERT_EQ(shell.run(c.cmd), 0) << c.cmd;
    EXPECT_EQ(readfile(c.out), c.expected) << c.cmd;
  }
}

TEST_F(ListingTest, FullListingNamesTheDirectoryOnLineFour) {
  ASSERT_EQ(shell.run("dir > zemplaro.tmp"), 0);
  auto ls = testing::lines(readfile("zemplaro.tmp"));
  ASSERT_GE(ls.size(), 4u);
  EXPECT_EQ(ls[3], " Directory of " + dospath(tmp.path()));
}

TEST_F(ListingTest, UnknownCommandsAreRefused) {
  // The first line fails for not starting with "dir", the second for having no " > ".
  EXPECT_NE(shell.run("del *.*"), 0);
  EXPECT_NE(shell.run("dir /b *.u01"), 0);
}

}  // namespace
}  // namespace zem

namespace zem {
namespace {

// Listing the same directory again and again serves the names from memory;
// what the program itself changes must show at once, and what others change
// shows once the directory is entered anew.
TEST_F(ListingTest, RepeatedListingsFollowEveryChange) {
  testing::writefile("a.u01", "");
  testing::writefile("a.u02", "");
  auto listing = [&] {
    // EXPECT, as ASSERT cannot be used in a lambda that returns a value.
    EXPECT_EQ(shell.run("dir /b /oe a.u* > zemplaro.t2"), 0);
    return testing::readfile("zemplaro.t2");
  };
  EXPECT_EQ(listing(), crlf({"a.u01", "a.u02"}));
  int h;
  ASSERT_EQ(fs.open("a.uue", OpenMode::kWrite, h), 0);
  fs.close(h);
  EXPECT_EQ(listing(), crlf({"a.u01", "a.u02", "a.uue"}));
  ASSERT_EQ(fs.remove("a.u01"), 0);
  ASSERT_EQ(fs.rename("a.u02", "a.u03"), 0);
  EXPECT_EQ(listing(), crlf({"a.u03", "a.uue"}));
  writefile("b.u01", "");
  // The listing must not change: a.uue was there before, and b.u01 does not match "a.u*".
  ASSERT_EQ(fs.replace("b.u01", "a.uue"), 0);
  EXPECT_EQ(listing(), crlf({"a.u03", "a.uue"}));
  writefile("a.u04", "");  // someone else's file
  // Entering the current directory again is enough to make a.u04 show.
  ASSERT_EQ(fs.chdir("."), 0);
  EXPECT_EQ(listing(), crlf({"a.u03", "a.u04", "a.uue"}));
}

}  // namespace
}  // namespace zem
