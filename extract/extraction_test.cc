// Whole extractions: lines go through the classifier and the procedure for
// their code, as the group-file pass hands them on; the result files, the
// rewritten group file and the error log are compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runstate.h"
#include "extract/extract.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::crlf;
using testing::exists;
using testing::readfile;
using Lines = std::vector<std::string>;

std::string chars(std::size_t n, char c) { return std::string(n, c); }

const std::string uu1 = "M" + chars(60, 'A');
const std::string uu2 = "M" + chars(60, 'B');
const std::string uu60 = "M" + chars(59, 'C');
const std::string b64a = chars(72, 'Q');
const std::string b64b = chars(72, 'R');
const std::string b64c = chars(72, 'S');
const std::string disposition = "Content-Disposition: attachment; filename=\"pic.gif\"";

Lines notice(const std::string& kind, const std::string& path) {
  return {" ", " ", kind + " content written to: " + path + " by ZEMPLARO.", " ", " "};
}

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makedir("out");
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
  }
  // A new group file: the pass state starts afresh.
  void newgroup() { ps = PassState{}; }
  void feed(const Lines& ls) {
    for (const std::string& l : ls) {
      ps.textline = l;
      dispatchline(rig.sys, outdir, ps);
    }
  }
  void finish() {
    rig.sys.files.close(kFileResult);
    rig.sys.files.close(kFileCopy);
    rig.sys.files.close(kFileLog);
  }
  std::string copy() { return readfile("group.$$$"); }
  std::string result(const std::string& name) { return readfile("out/" + name); }
  // The UUENCODE or BASE64 field: the 20 columns from column 35.
  std::string field(int row) { return rig.screen.rowtext(row).substr(34, 20); }

  testing::Rig rig;
  PassState ps;
  std::string outdir = "out\\";
};

TEST_F(Extraction, SingleUuencodeBlockBecomesANotice) {
  feed({"220 1 <a@b> article", "Subject: picture", "From: x", "", "begin 644 picture.jpg", uu1, uu2, "`",
        "end  ", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1 <a@b> article", "Subject: picture", "From: x", ""},
                               notice("UUENCODE", "out\\picture.uue"),
                               {"."}})));
  EXPECT_EQ(result("picture.uue"), crlf({"begin 644 picture.jpg", uu1, uu2, "`", "end"}));
  EXPECT_EQ(ps.uucount, 1);
  EXPECT_EQ(ps.msgcount, 1);
  EXPECT_EQ(ps.partext, "");
  EXPECT_EQ(ps.resultfile, 0);
  EXPECT_EQ(ps.resultname, "picture");
  EXPECT_EQ(field(12), " 1  picture.uue     ");
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, NumberedUuencodePartsAndTheirContinuation) {
  feed({"220 1", "Subject: pic.jpg (1/2)", "", "begin 644 pic.jpg", uu1, uu2, "", "."});
  feed({"220 2", "Subject: pic.jpg (2/2)", "", uu60, uu1, "`", "end", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic.jpg (1/2)", "SUBJECT: PIC.JPG () 1/2", ""},
                               notice("UUENCODE", "out\\pic.u01"),
                               {".", "220 2", "Subject: pic.jpg (2/2)", "SUBJECT: PIC.JPG () 2/2", ""},
                               notice("UUENCODE", "out\\pic.u02"),
                               {"."}})));
  EXPECT_EQ(result("pic.u01"), crlf({"begin 644 pic.jpg", uu1, uu2, ""}));
  EXPECT_EQ(result("pic.u02"), crlf({uu60, uu1, "`", "end"}));
  EXPECT_EQ(ps.uucount, 2);
  EXPECT_EQ(field(12), " 2  pic.u02         ");
}

// Posts of more than nine parts: each part goes to its own numbered file.
TEST_F(Extraction, PostsOfTenOrMorePartsKeepTheirPartNumbers) {
  feed({"220 1", "Subject: big.zip [03/12]", "begin 644 big.zip", uu1, "."});
  feed({"220 2", "Subject: big.zip [11/12]", uu2, "."});
  finish();
  EXPECT_EQ(result("big.u03"), crlf({"begin 644 big.zip", uu1}));
  EXPECT_EQ(result("big.u11"), crlf({uu2}));
}

TEST_F(Extraction, Base64PartsAndTheirContinuation) {
  const std::string boundary = "------=_NextPart_000";
  feed({"220 1", "Subject: pic.gif [1/2]", "Content-Type: multipart/mixed", "", "text", boundary,
        "Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "", b64a, b64b, "",
        boundary + "--", "."});
  feed({"220 2", "Subject: pic.gif [2/2]", "", b64c, "QUJD", "", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic.gif [1/2]", "SUBJECT: PIC.GIF [] 1/2", "", "text"},
                               notice("BASE64", "out\\pic.601"),
                               {".", "220 2", "Subject: pic.gif [2/2]", "SUBJECT: PIC.GIF [] 2/2", ""},
                               notice("BASE64", "out\\pic.602"),
                               {"."}})));
  EXPECT_EQ(result("pic.601"), crlf({disposition, "", b64a, b64b, ""}));
  EXPECT_EQ(result("pic.602"), crlf({b64c, "QUJD", ""}));
  EXPECT_EQ(ps.b64count, 2);
  EXPECT_EQ(field(11), " 2  pic.602         ");
}

TEST_F(Extraction, SingleBase64ResultAndBoundaryLines) {
  const std::string b76 = chars(76, 'T');
  feed({"220 1", "Subject: pic", "Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "",
        b64a, "--abc", "----abc", "------abc", "..."});
  feed({"220 2", "Subject: pic.gif (2/2)", b76, "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic"},
                               notice("BASE64", "out\\pic.64"),
                               {"----abc", ".", "220 2", "Subject: pic.gif (2/2)", "SUBJECT: PIC.GIF () 2/2", b76,
                                "."}})));
  EXPECT_EQ(result("pic.64"), crlf({disposition, "", b64a, "--abc"}));
  EXPECT_EQ(testing::listdir("out"), Lines{"pic.64"});
}

TEST_F(Extraction, ResultsBegunWhileAnotherIsCurrent) {
  // A second begin line: the first result ends without "end".
  feed({"220 1", "begin 644 a.jpg", uu1, "begin 644 b.jpg", uu2, "end", "."});
  // UUENCODE content after a BASE64 part of the same article.
  feed({"220 2", disposition, b64a, "begin 644 pic.jpg", uu1, "end", "."});
  // A second BASE64 part in one article; an end line ends it too.
  feed({"220 3", disposition, b64a, "Content-Disposition: inline; filename=\"doc.txt\"", b64b, "end", "."});
  // A continuation line beginning "---" after a BASE64 part.
  feed({"220 4", disposition, b64a, "---" + chars(57, 'x'), uu1, "."});
  finish();
  EXPECT_EQ(result("a.uue"), crlf({"begin 644 a.jpg", uu1}));
  EXPECT_EQ(result("b.uuue"), crlf({"begin 644 b.jpg", uu2, "end"}));
  EXPECT_EQ(result("pic.64"), crlf({disposition, b64a}));
  EXPECT_EQ(result("doc.664"), crlf({"Content-Disposition: inline; filename=\"doc.txt\"", b64b, "end"}));
  EXPECT_EQ(result("pic.u64"), crlf({"---" + chars(57, 'x'), uu1}));
  EXPECT_EQ(testing::listdir("out"), (Lines{"a.uue", "b.uuue", "doc.664", "pic.64", "pic.u64"}));
  EXPECT_EQ(copy(), crlf(join({{"220 1"},
                               notice("UUENCODE", "out\\a.uue"),
                               notice("UUENCODE", "out\\b.uuue"),
                               {".", "220 2"},
                               notice("BASE64", "out\\pic.64"),
                               notice("UUENCODE", "out\\pic.u64"),
                               {".", "220 3"},
                               notice("BASE64", "out\\pic.64"),
                               notice("BASE64", "out\\doc.664"),
                               {".", "220 4"},
                               notice("BASE64", "out\\pic.64"),
                               notice("UUENCODE", "out\\pic.u64"),
                               {"."}})));
  EXPECT_EQ(ps.uucount, 4);
  EXPECT_EQ(ps.b64count, 4);
  EXPECT_EQ(ps.msgcount, 4);
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, UnnamedResultsAreNumberedPerGroupFile) {
  feed({"220 1", "begin 644 ", uu1, "end", "begin 644 .profile", uu2, "end",
        "Content-Disposition: attachment; filename=pic.gif", b64a, "."});
  EXPECT_EQ(ps.unkcount, 2);
  newgroup();
  feed({"220 1", "Subject: pic.jpg (2/2)", uu1, "end", "."});
  finish();
  EXPECT_EQ(result("UNK_1.uue"), crlf({"begin 644 ", uu1, "end"}));
  EXPECT_EQ(result("UNK_2.uue"), crlf({"begin 644 .profile", uu2, "end"}));
  EXPECT_EQ(result("name=pic.64"), crlf({"Content-Disposition: attachment; filename=pic.gif", b64a}));
  EXPECT_EQ(result("UNK_1.u02"), crlf({uu1, "end"}));
  EXPECT_EQ(ps.unkcount, 1);
}

TEST_F(Extraction, AResultThatCannotBeCreatedFailsLineByLine) {
  outdir = "missing\\";
  feed({"220 1", "begin 644 pic.jpg", uu1, uu2, "end", "end", "text", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1"}, notice("UUENCODE", "missing\\pic.uue"), {"text", "."}})));
  EXPECT_EQ(rig.log(), (Lines{
                           "Code  76 Path not found in getname(pic.jpg)",
                           "Code  52 Bad file name or number in getname(pic.jpg)",
                           "Code  52 Bad file name or number in uuencodeline",
                           "Code  52 Bad file name or number in uuencodeline",
                           "Code  52 Bad file name or number in endline",
                           "Code  52 Bad file name or number in endline",
                       }));
  // Only 44 columns are cleared: the end of the longer line before stays.
  EXPECT_EQ(rig.screen.rowtext(22).substr(0, 52), "Code  52 Bad file name or number in endline linejpg)");
  EXPECT_EQ(ps.resultfile, 0);
}

TEST_F(Extraction, AnEndLineWithNothingOpenIsLoggedAndDropped) {
  feed({"220 1", "Subject: x", "end", "text", "."});
  finish();
  EXPECT_EQ(copy(), crlf({"220 1", "Subject: x", "text", "."}));
  EXPECT_EQ(rig.log(), Lines{"Code  52 Bad file name or number in endline"});
  EXPECT_EQ(testing::listdir("out"), Lines{});
}

// A name that would make the path absolute or name a drive stays in the
// working directory when there is no output directory.
TEST_F(Extraction, NamesCannotLeaveTheOutputDirectory) {
  outdir = "";
  testing::makedir("etc");
  feed({"220 1", "begin 644 C:\\windo.txt", uu1, "end", "begin 644 \\etc\\pa.txt", uu2, "end",
        "Content-Disposition: attachment; filename=\"/pa.gif\"", b64a, "."});
  finish();
  EXPECT_EQ(readfile("windo.uue"), crlf({"begin 644 C:\\windo.txt", uu1, "end"}));
  EXPECT_EQ(readfile("etc/pa.uue"), crlf({"begin 644 \\etc\\pa.txt", uu2, "end"}));
  EXPECT_EQ(readfile("pa.64"), crlf({"Content-Disposition: attachment; filename=\"/pa.gif\"", b64a}));
  EXPECT_EQ(copy(), crlf(join({{"220 1"},
                               notice("UUENCODE", "windo.uue"),
                               notice("UUENCODE", "etc\\pa.uue"),
                               notice("BASE64", "pa.64"),
                               {"."}})));
  EXPECT_EQ(ps.resultname, "/pa");
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, PassThroughCountsArticlesAndDropsMimeLines) {
  feed({"before  ", "------abc", "", "220 1", "line", "Content-Type: text/plain", "220 2", "220 3", "a  ", "."});
  EXPECT_EQ(rig.screen.rowtext(9).substr(34, 4), " 3  ");
  finish();
  EXPECT_EQ(copy(), crlf({"before  ", "", "220 1", "line", "220 2", "220 3", "a  ", "."}));
  EXPECT_EQ(ps.msgcount, 3);
  EXPECT_EQ(rig.sys.err.procname, "endofmessage");
}

}  // namespace
}  // namespace zem
