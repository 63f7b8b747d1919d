#include "core/setindex.h"

#include <gtest/gtest.h>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "tests/testkit.h"

namespace zem {
namespace {

bool same(const SetIndex& a, const SetIndex& b) {
  if (a.sets.size() != b.sets.size()) return false;
  for (std::size_t i = 0; i < a.sets.size(); ++i) {
    const SetEntry &x = a.sets[i], &y = b.sets[i];
    if (x.letter != y.letter || x.count != y.count || x.base != y.base || x.key != y.key) return false;
  }
  return true;
}

// Names and keys of any bytes come back as they went in.
TEST(SetIndex, TextReadsBackAsWritten) {
  SetIndex index;
  index.sets = {{'u', 4, "pic", "PIC.JPG ()"},
                {'6', 12, "my pic~1", "A\tB%20\r\nC\x7f\x01 (/) RE: X"},
                {'u', 99, "UNK_1", ""}};
  const std::string text = settext(index);
  EXPECT_TRUE(text.starts_with("#"));
  EXPECT_NE(text.find("u\t4\tpic\tPIC.JPG ()\r\n"), std::string::npos);
  SetIndex back;
  parsesets(text, back);
  EXPECT_TRUE(same(back, index));
}

// A damaged line is passed over; the lines around it stand.
TEST(SetIndex, DamagedLinesArePassedOver) {
  const char* damaged[] = {
      "u\t4\tpic",             // a field short
      "x\t4\tpic\tKEY",        // no kind of that letter
      "uu\t4\tpic\tKEY",       // the letter is one byte
      "u\t1\tpic\tKEY",        // a count of 2 or more
      "u\t100\tpic\tKEY",      // at most 99 parts
      "u\t4a\tpic\tKEY",       // digits only
      "u\t\tpic\tKEY",         // no count
      "u\t4\t\tKEY",           // no base name
      "u\t4\tpic.jpg\tKEY",    // a base name holds no "."
      "u\t4\tpic\tK%4",        // an escape cut short
      "u\t4\tpic\tK%G0",       // not hex
      "u\t4\tp\x01ic\tKEY",    // a bare control byte
      "\xff garbage",
  };
  for (const char* bad : damaged) {
    SCOPED_TRACE(bad);
    SetIndex index;
    parsesets(std::string("u\t3\ta\tA ()\r\n") + bad + "\r\n6\t2\tb\tB ()\n", index);
    SetIndex want;
    want.sets = {{'u', 3, "a", "A ()"}, {'6', 2, "b", "B ()"}};
    EXPECT_TRUE(same(index, want));
  }
}

TEST(SetIndex, OneLinePerSetTheLastRecordedFoundByKey) {
  SetIndex index;
  parsesets("u\t3\ta\tK\r\nu\t4\ta\tK2\r\n6\t3\tb\tK\r\n", index);
  ASSERT_EQ(index.sets.size(), 2u);  // the second line of a.u* stands
  EXPECT_EQ(findset(index, "a", 'u')->count, 4);
  EXPECT_EQ(findset(index, "a", '6'), nullptr);
  EXPECT_EQ(findkey(index, "K", 3)->base, "b");
  EXPECT_EQ(findkey(index, "K", 4), nullptr);  // another count, another post
  EXPECT_FALSE(recordset(index, {'6', 3, "b", "K"}));
  EXPECT_TRUE(recordset(index, {'u', 3, "c", "K"}));
  EXPECT_EQ(findkey(index, "K", 3)->base, "c");
  EXPECT_TRUE(forgetset(index, "c", 'u'));
  EXPECT_FALSE(forgetset(index, "c", 'u'));
  EXPECT_EQ(findkey(index, "K", 3)->base, "b");
}

TEST(SetIndex, ReadAndWrittenInTheOutputDirectory) {
  testing::Rig rig;
  testing::makedir("out");
  SetIndex index;
  readsets(rig.sys, "out\\zemplaro.set", index);  // none yet: no failure
  EXPECT_TRUE(index.sets.empty());
  index.sets = {{'u', 4, "pic", "PIC ()"}};
  ASSERT_TRUE(writesets(rig.sys, "out\\zemplaro.set", index));
  EXPECT_EQ(testing::listdir("out"), std::vector<std::string>{"zemplaro.set"});
  SetIndex back;
  readsets(rig.sys, "out\\zemplaro.set", back);
  EXPECT_TRUE(same(back, index));
  // Without a set the index goes.
  ASSERT_TRUE(writesets(rig.sys, "out\\zemplaro.set", SetIndex{}));
  EXPECT_TRUE(testing::listdir("out").empty());
  EXPECT_TRUE(writesets(rig.sys, "out\\zemplaro.set", SetIndex{}));
  rig.sys.files.close(kFileLog);
  EXPECT_TRUE(rig.log().empty());
}

// A write that fails leaves the index as it was, and no copy beside it.
TEST(SetIndex, AFailedWriteKeepsTheOldIndex) {
  for (FsCall call : {FsCall::kWrite, FsCall::kClose, FsCall::kReplace}) {
    testing::Rig rig;
    testing::makedir("out");
    testing::writefile("out/zemplaro.set", "u\t3\told\tOLD\r\n");
    rig.fs.inject({call, "zemplaro.se", 1, false, kDiskFull});
    SetIndex index;
    index.sets = {{'u', 4, "pic", "PIC ()"}};
    EXPECT_FALSE(writesets(rig.sys, "out\\zemplaro.set", index));
    EXPECT_EQ(testing::listdir("out"), std::vector<std::string>{"zemplaro.set"});
    EXPECT_EQ(testing::readfile("out/zemplaro.set"), "u\t3\told\tOLD\r\n");
    rig.sys.files.close(kFileLog);
    EXPECT_EQ(rig.log().size(), 1u);
  }
}

}  // namespace
}  // namespace zem
