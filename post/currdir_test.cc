/*
 * Checks currdir in two ways: against canned listings, where FixedListing stands in for the
 * command interpreter and the result, the logged errors and the removal of zemplaro.tmp are
 * compared, and against the test rig's own interpreter in its real directory.
 */
#include "post/currdir.h"

#include <gtest/gtest.h>

#include "core/errortrap.h"
#include "tests/testkit.h"

namespace zem {
namespace {

// Writes a fixed listing, whatever the command line.
class FixedListing : public CommandInterpreter {
 public:
  explicit FixedListing(std::string content) : content_(std::move(content)) {}
  int run(std::string_view) override {
    testing::writefile("zemplaro.tmp", content_);
    return 0;
  }

 private:
  std::string content_;
};

TEST(Currdir, ReadsThePathOffTheFourthLine) {
  // Three lines, the first one blank, so what a case appends to it begins with the fourth line,
  // the one currdir parses.
  const std::string head = "\r\n Volume in drive C\r\n Serial\r\n";
  // In the two-line case the third and fourth reads each log code 62 and line keeps "b C:\x",
  // which gives C:\x.
  struct {
    const char* what;
    std::string listing;
    std::string result;
    std::vector<std::string> log;
  } cases[] = {
      {"plain", head + " Directory of C:\\A\\B\r\n\r\nx.txt\r\n", "C:\\A\\B", {}},
      {"first colon only, trailing blanks", head + " Directory of C:\\a:b  \r\nE:\\no\r\n", "C:\\a:b", {}},
      {"blanks inside stay", head + "xx D:\\my dir\\x   \r\n", "D:\\my dir\\x", {}},
      {"no colon", head + " Directory of nowhere\r\n", "", {"Code  5 Illegal function call in currdir"}},
      {"colon first", head + ":\\x\r\n", "", {"Code  5 Illegal function call in currdir"}},
      {"two lines: the last one read counts", "\r\nb C:\\x\r\n", "C:\\x",
       {"Code  62 Input past end of file in currdir", "Code  62 Input past end of file in currdir"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    FixedListing listing(c.listing);
    Sys sys{Platform{rig.fs, rig.screen, rig.kbd, listing, rig.exec}};
    testing::armlog(sys, rig.dosdir());
    EXPECT_EQ(currdir(sys), c.result);
    sys.files.close(kFileLog);
    EXPECT_EQ(rig.log(), c.log);
    EXPECT_FALSE(testing::exists("zemplaro.tmp"));
  }
}

TEST(Currdir, GivesTheWorkingDirectoryAndLeavesNoListing) {
  testing::Rig rig;
  // The earlier file must be replaced by the new listing and then deleted, leaving the directory
  // empty.
  testing::writefile("zemplaro.tmp", "earlier");
  EXPECT_EQ(currdir(rig.sys), rig.dosdir());
  EXPECT_EQ(testing::listdir(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zem
