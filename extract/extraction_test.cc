// Whole extractions: lines go through the classifier and the procedure for
// their code, as the group-file pass hands them on; the result files, the
// rewritten group file and the error log are compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/errortrap.h"
#include "core/runstate.h"
#include "core/text.h"
#include "extract/dispatch.h"
#include "extract/linetype.h"
#include "extract/names.h"
#include "extract/results.h"
#include "screen/fields.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::crlf;
using testing::exists;
using testing::readfile;
using Lines = std::vector<std::string>;

std::string chars(std::size_t n, char c) { return std::string(n, c); }
// A BASE64 line of `n` characters: `c` and "x" in turn (no ruler).
std::string b64text(std::size_t n, char c) {
  std::string s(n, 'x');
  for (std::size_t i = 0; i < n; i += 2) s[i] = c;
  return s;
}

const std::string uu1 = "M" + chars(60, 'A');
const std::string uu2 = "M" + chars(60, 'B');
const std::string uu60 = "M" + chars(59, 'C');
const std::string b64a = b64text(72, 'Q');
const std::string b64b = b64text(72, 'R');
const std::string b64c = b64text(72, 'S');
const std::string disposition = "Content-Disposition: attachment; filename=\"pic.gif\"";

Lines notice(const std::string& kind, const std::string& path) {
  return {" ", " ", kind + " content written to: " + path + " by ZEMPLARO.", " ", " "};
}

Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The lines handed on one by one, as the pass hands them on.
void dispatchall(Sys& sys, RunState& run, PassState& ps, const Lines& lines) {
  for (const std::string& l : lines) {
    ps.textline = l;
    dispatchline(sys, run, ps);
  }
}

// The article of start line "220 1 article", `lines` and "." handed on as
// the pass hands on a group file's lines, into the rewritten copy
// "group.$$$" and results in "out", then the group file's end.
void passarticle(testing::Rig& rig, RunState& run, PassState& ps, const Lines& lines) {
  testing::makedir("out");
  ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
  run.outdir = "out\\";
  dispatchall(rig.sys, run, ps, join({{"220 1 article"}, lines, {"."}}));
  endoflines(rig.sys, run, ps);
  rig.sys.files.close(kFileResult);
  rig.sys.files.close(kFileCopy);
}
// The rewritten copy of such an article, `lines` between its start and end.
std::string copyof(const Lines& lines) { return crlf(join({{"220 1 article"}, lines, {"."}})); }

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makedir("out");
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
  }
  // A new group file: the pass state starts afresh.
  void newgroup() { ps = PassState{}; }
  void feed(const Lines& ls) { dispatchall(rig.sys, run, ps, ls); }
  void finish() {
    endoflines(rig.sys, run, ps);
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
  RunState run = [] {
    RunState r;
    r.outdir = "out\\";
    return r;
  }();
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

// Part numbers 60 to 69 begin with the letter of BASE64 results, and 64 is
// also the single BASE64 result's state: the articles of such parts keep
// their text, and their data goes to part files. Part 64 of a UUENCODE or
// BASE64 post takes the name of an article's second result; a yEnc post
// has no second result, and its part 64 is a part as any other.
TEST_F(Extraction, PartsSixtyToSixtyNineKeepTheirText) {
  const std::string ybegin = "=ybegin part=64 total=70 line=128 size=9 name=big.rar";
  feed({"220 1", "Subject: big.zip (61/70)", "Message-ID: <61@x>", "", "text of 61", uu1, uu2, "."});
  feed({"220 2", "Subject: pic.gif (64/70)", "Message-ID: <64@x>", "", "text of 64", b64a, "."});
  feed({"220 3", "Subject: big.rar (64/70)", "Message-ID: <y64@x>", "", ybegin, "data", "=yend size=4", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: big.zip (61/70)", "SUBJECT: BIG.ZIP () 61/70", "Message-ID: <61@x>",
                                "", "text of 61"},
                               notice("UUENCODE", "out\\UNK_1.u61"),
                               {".", "220 2", "Subject: pic.gif (64/70)", "SUBJECT: PIC.GIF () 64/70",
                                "Message-ID: <64@x>", "", "text of 64"},
                               notice("BASE64", "out\\UNK_1.664"),
                               {".", "220 3", "Subject: big.rar (64/70)", "SUBJECT: BIG.RAR () 64/70",
                                "Message-ID: <y64@x>", ""},
                               notice("YENC", "out\\big.y64"),
                               {"."}})));
  EXPECT_EQ(result("UNK_1.u61"), crlf({uu1, uu2}));
  EXPECT_EQ(result("UNK_1.664"), crlf({b64a}));
  EXPECT_EQ(result("big.y64"), crlf({ybegin, "data", "=yend size=4"}));
  EXPECT_TRUE(rig.log().empty());
}

// A part without an end line of its own ends where the poster's signature
// begins ("-- ", or "--" without its blank): the signature stays text.
TEST_F(Extraction, ASignatureEndsAPartThatHasNoEndLine) {
  feed({"220 1", "Subject: pic.jpg (1/2)", "", "begin 644 pic.jpg", uu1, "", "-- ", "Joe", "."});
  feed({"220 2", "Subject: doc", "Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", b64a,
        "--", "Joe", "."});
  feed({"220 3", "Subject: quoted", "", "begin 644 q.bin", uu1, "-- x", "--", "end", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic.jpg (1/2)", "SUBJECT: PIC.JPG () 1/2", ""},
                               notice("UUENCODE", "out\\pic.u01"),
                               {"-- ", "Joe", ".", "220 2", "Subject: doc"},
                               notice("BASE64", "out\\UNK_1.64"),
                               {"--", "Joe", ".", "220 3", "Subject: quoted", ""},
                               notice("UUENCODE", "out\\q.uue"),
                               {"--", "end", "."}})));
  EXPECT_EQ(result("pic.u01"), crlf({"begin 644 pic.jpg", uu1, ""}));
  EXPECT_EQ(result("UNK_1.64"), crlf({"Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", b64a}));
  EXPECT_EQ(result("q.uue"), crlf({"begin 644 q.bin", uu1, "-- x"}));
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, Base64PartsAndTheirContinuation) {
  const std::string boundary = "------=_NextPart_000";
  feed({"220 1", "Subject: pic.gif [1/2]", "Content-Type: multipart/mixed; boundary=\"----=_NextPart_000\"", "",
        "text", boundary,
        "Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "", b64a, b64b, "",
        boundary + "--", "."});
  feed({"220 2", "Subject: pic.gif [2/2]", "", b64c, "QUJD", "", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic.gif [1/2]", "SUBJECT: PIC.GIF [] 1/2", "", "text"},
                               notice("BASE64", "out\\pic.601"),
                               {".", "220 2", "Subject: pic.gif [2/2]", "SUBJECT: PIC.GIF [] 2/2", ""},
                               notice("BASE64", "out\\pic.602"),
                               {"."}})));
  EXPECT_EQ(result("pic.601"),
            crlf({"Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "", b64a, b64b, ""}));
  EXPECT_EQ(result("pic.602"), crlf({b64c, "QUJD", ""}));
  EXPECT_EQ(ps.b64count, 2);
  EXPECT_EQ(field(11), " 2  pic.602         ");
}

TEST_F(Extraction, SingleBase64ResultAndBoundaryLines) {
  const std::string b76 = b64text(76, 'T');
  feed({"220 1", "Subject: pic", "Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "",
        b64a, "--abc", "----abc", "------abc", ". "});
  feed({"220 2", "Subject: pic.gif (2/2)", b76, "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: pic"},
                               notice("BASE64", "out\\pic.64"),
                               {"----abc", "------abc", ".", "220 2", "Subject: pic.gif (2/2)",
                                "SUBJECT: PIC.GIF () 2/2"},
                               notice("BASE64", "out\\pic.602"),
                               {"."}})));
  EXPECT_EQ(result("pic.64"), crlf({"Content-Type: image/gif", "Content-Transfer-Encoding: base64", disposition, "",
                                    b64a, "--abc"}));
  EXPECT_EQ(result("pic.602"), crlf({b76}));  // 76 columns continue a part too
}

TEST_F(Extraction, ResultsBegunWhileAnotherIsCurrent) {
  const Lines mixed = {"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b"};
  const Lines part = {"Content-Transfer-Encoding: base64", disposition, ""};
  const Lines docpart = {"Content-Transfer-Encoding: base64", "Content-Disposition: inline; filename=\"doc.txt\"", ""};
  // A second begin line: the first result ends without "end".
  feed({"220 1", "", "begin 644 a.jpg", uu1, "begin 644 b.jpg", uu2, "end", "."});
  // UUENCODE content after a BASE64 part of the same article.
  feed(join({{"220 2"}, mixed, part, {b64a, "begin 644 pic.jpg", uu1, "end", "."}}));
  // The article's boundary ends a BASE64 part: the next one has a result of
  // its own, and "end" in it is data.
  feed(join({{"220 3"}, mixed, part, {b64b, "--b"}, docpart, {b64b, "end", "--b--", "."}}));
  // A line beginning "---" after a BASE64 part is text, never a continuation.
  feed(join({{"220 4"}, mixed, part, {b64c, "---" + chars(57, 'x'), uu1, "."}}));
  finish();
  EXPECT_EQ(result("a.uue"), crlf({"begin 644 a.jpg", uu1}));
  EXPECT_EQ(result("b.uuue"), crlf({"begin 644 b.jpg", uu2, "end"}));
  EXPECT_EQ(result("pic.64"), crlf(join({part, {b64a}})));
  EXPECT_EQ(result("pic.u64"), crlf({"begin 644 pic.jpg", uu1, "end"}));
  // pic.64 is taken by then: later articles' results give way, in pairs.
  EXPECT_EQ(result("pic~1.64"), crlf(join({part, {b64b}})));
  EXPECT_EQ(result("doc.64"), crlf(join({docpart, {b64b, "end"}})));
  EXPECT_EQ(result("pic~2.64"), crlf(join({part, {b64c, uu1}})));
  EXPECT_EQ(testing::listdir("out"),
            (Lines{"a.uue", "b.uuue", "doc.64", "pic.64", "pic.u64", "pic~1.64", "pic~2.64"}));
  EXPECT_EQ(copy(), crlf(join({{"220 1", ""},
                               notice("UUENCODE", "out\\a.uue"),
                               notice("UUENCODE", "out\\b.uuue"),
                               {".", "220 2", "", "--b"},
                               notice("BASE64", "out\\pic.64"),
                               notice("UUENCODE", "out\\pic.u64"),
                               {".", "220 3", "", "--b"},
                               notice("BASE64", "out\\pic~1.64"),
                               {"--b"},
                               notice("BASE64", "out\\doc.64"),
                               {"--b--", ".", "220 4", "", "--b"},
                               notice("BASE64", "out\\pic~2.64"),
                               {"---" + chars(57, 'x'), "."}})));
  EXPECT_EQ(ps.uucount, 3);
  EXPECT_EQ(ps.b64count, 4);
  EXPECT_EQ(ps.msgcount, 4);
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, UnnamedResultsAreNumberedPerGroupFile) {
  feed({"220 1", "begin 644 ", uu1, "end", "begin 644 .profile", uu2, "end", "."});
  EXPECT_EQ(ps.unkcount, 2);
  newgroup();
  feed({"220 1", "Subject: pic.jpg (2/2)", uu1, "end", "."});
  finish();
  EXPECT_EQ(result("UNK_1.uue"), crlf({"begin 644 ", uu1, "end"}));
  EXPECT_EQ(result("UNK_2.uue"), crlf({"begin 644 .profile", uu2, "end"}));
  EXPECT_EQ(result("UNK_1.u02"), crlf({uu1, "end"}));
  EXPECT_EQ(ps.unkcount, 1);
}

// A numbered part records its set in the output directory's index; a later
// part without a name of its own, in another group file or another run,
// takes the base name and kind of the set its subject names.
TEST_F(Extraction, LaterPartsFindTheirSetInTheIndex) {
  const std::string doc = "Content-Disposition: attachment; filename=\"doc.pdf\"";
  feed({"220 1", "Subject: pic.jpg (1/3)", "begin 644 pic.jpg", uu1, ".",  //
        "220 2", "Subject: doc.pdf (1/2)", "Content-Transfer-Encoding: base64", doc, "", b64a, "."});
  EXPECT_FALSE(exists("out/zemplaro.set"));  // written once the group file is done
  savesets(rig.sys, run.outdir, run.names);
  EXPECT_EQ(readfile("out/zemplaro.set"),
            "# zemplaro set index: kind, count, base name, subject key\r\n"
            "u\t3\tpic\tPIC.JPG ()\r\n6\t2\tdoc\tDOC.PDF ()\r\n");
  newgroup();
  feed({"220 1", "Subject: Re: pic.jpg (3/3)", uu2, "end", ".",  //
        "220 2", "Subject: doc.pdf (2/2)", uu1, ".",             // the set's kind, whatever the line's length
        "220 3", "Subject: pic.jpg (2/4)", uu1, "."});           // another count: another post
  savesets(rig.sys, run.outdir, run.names);
  finish();
  EXPECT_EQ(result("pic.u03"), crlf({uu2, "end"}));
  EXPECT_EQ(result("doc.602"), crlf({uu1}));
  EXPECT_EQ(result("doc.u02"), crlf({uu1}));
  EXPECT_EQ(ps.b64count, 1);
  EXPECT_EQ(ps.uucount, 2);

  // The next run reads the index.
  RunState next;
  next.outdir = "out\\";
  PassState pass;
  ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
  for (std::string l : {"220 1", "Subject: pic.jpg (2/3)", uu60.c_str(), "."}) {
    pass.textline = l;
    dispatchline(rig.sys, next, pass);
  }
  finish();
  EXPECT_EQ(result("pic.u02"), crlf({uu60}));
  EXPECT_TRUE(rig.log().empty());
}

// A later part whose set is not recorded does not take the name of a
// recorded set of another post: it would replace that set's part.
TEST_F(Extraction, ALaterPartKeepsOutOfAnotherPostsSet) {
  feed({"220 1", "Subject: q.jpg (1/2)", "begin 644 q.jpg", uu1, ".",  //
        "220 2", "Subject: q.jpg (2/2)", uu2, "end", ".",            //
        "220 3", "Subject: pic.jpg (2/3)", uu1, "."});
  finish();
  EXPECT_EQ(result("q.u02"), crlf({uu2, "end"}));
  EXPECT_EQ(result("UNK_1.u02"), crlf({uu1}));
}

TEST_F(Extraction, AResultThatCannotBeCreatedFailsLineByLine) {
  run.outdir = "missing\\";
  feed({"220 1", "begin 644 pic.jpg", uu1, uu2, "end", "text", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1"}, notice("UUENCODE", "missing\\pic.uue"), {"text", "."}})));
  EXPECT_EQ(rig.log(), (Lines{
                           "Code  76 Path not found in getname(pic.jpg)",
                           "Code  52 Bad file name or number in getname(pic.jpg)",
                           "Code  52 Bad file name or number in uuencodeline",
                           "Code  52 Bad file name or number in uuencodeline",
                           "Code  52 Bad file name or number in endline",
                       }));
  // Only 44 columns are cleared: the end of the longer line before stays.
  EXPECT_EQ(rig.screen.rowtext(22).substr(0, 52), "Code  52 Bad file name or number in endline linejpg)");
  EXPECT_EQ(ps.resultfile, 0);
}

// Text that only looks like the lines that end a result or an article, or
// start one, stays in the article; a result loses the "." that the server
// put in front of its lines beginning with one.
TEST_F(Extraction, TextLinesThatLookLikeMarkersStayText) {
  const std::string uu14 = ".." + chars(20, 'D');  // a 14-byte UUENCODE line, dot-stuffed
  feed({"220 1 <a@b>", "Subject: x", "", "end", "..TH foo 1", "...and then", "220 volts", "2200 m", "text", ". ",
        "220 2 <c@d>", "", "begin 644 a.bin", uu1, uu14, "..", "`", "end", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1 <a@b>", "Subject: x", "", "end", "..TH foo 1", "...and then", "220 volts",
                                "2200 m", "text", ".", "220 2 <c@d>", ""},
                               notice("UUENCODE", "out\\a.uue"),
                               {"."}})));
  EXPECT_EQ(result("a.uue"), crlf({"begin 644 a.bin", uu1, uu14.substr(1), ".", "`", "end"}));
  EXPECT_EQ(ps.msgcount, 2);
  EXPECT_TRUE(rig.log().empty());
}

// A name that would make the path absolute or name a drive stays in the
// working directory when there is no output directory.
// A begin line opens its result only when encoded data follows it; else it
// is text, or data of the result that is current.
TEST(BeginLines, OpenAResultOnlyBeforeEncodedData) {
  const std::string uu = "M" + chars(60, 'A');
  const std::string b64 = b64text(72, 'Q');
  const std::string begin = "begin 644 is the mode I give my scripts";
  struct Case {
    const char* what;
    Lines article;   // between the start line and "."
    Lines copy;      // what the rewritten group file holds of it
    Lines results;   // the output directory
  } cases[] = {
      {"text follows", {"", begin, "and so on"}, {"", begin, "and so on"}, {}},
      {"the article ends", {"", begin}, {"", begin}, {}},
      {"a UUENCODE line follows", {"", "begin 644 a.bin", uu, "end"}, join({{""}, notice("UUENCODE", "out\\a.uue")}),
       {"a.uue"}},
      {"a short last line follows", {"", "begin 644 b.bin", "#86)C", "`", "end"},
       join({{""}, notice("UUENCODE", "out\\b.uue")}), {"b.uue"}},
      {"\"`\" follows", {"", "begin 644 c.bin", "`", "end"}, join({{""}, notice("UUENCODE", "out\\c.uue")}),
       {"c.uue"}},
      {"\"end\" follows", {"", "begin 644 d.bin", "end"}, join({{""}, notice("UUENCODE", "out\\d.uue")}), {"d.uue"}},
      {"inside a BASE64 result it is data", {"Content-Transfer-Encoding: base64", "", b64, begin, b64},
       notice("BASE64", "out\\UNK_1.64"), {"UNK_1.64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    RunState run;
    PassState ps;
    passarticle(rig, run, ps, c.article);
    EXPECT_EQ(readfile("group.$$$"), copyof(c.copy));
    EXPECT_EQ(testing::listdir("out"), c.results);
    EXPECT_TRUE(rig.log().empty());
  }
  // The last line of a group file.
  testing::Rig rig;
  ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
  RunState run;
  PassState ps;
  dispatchall(rig.sys, run, ps, {"220 1 article", begin});
  endoflines(rig.sys, run, ps);
  rig.sys.files.close(kFileCopy);
  EXPECT_EQ(readfile("group.$$$"), crlf({"220 1 article", begin}));
}

TEST_F(Extraction, NamesCannotLeaveTheOutputDirectory) {
  run.outdir = "";
  testing::makedir("etc");
  feed({"220 1", "begin 644 C:\\windo.txt", uu1, "end", "begin 644 \\etc\\pa.txt", uu2, "end", "."});
  feed({"220 2", "Content-Disposition: attachment; filename=\"/pa.gif\"", "Content-Transfer-Encoding: base64", "",
        b64a, "."});
  finish();
  EXPECT_EQ(readfile("windo.uue"), crlf({"begin 644 C:\\windo.txt", uu1, "end"}));
  // Nor into a directory of it: the name's last part names the file.
  EXPECT_EQ(readfile("pa.uue"), crlf({"begin 644 \\etc\\pa.txt", uu2, "end"}));
  EXPECT_FALSE(exists("etc/pa.uue"));
  EXPECT_EQ(readfile("pa.64"), crlf({"Content-Disposition: attachment; filename=\"/pa.gif\"",
                                     "Content-Transfer-Encoding: base64", "", b64a}));
  EXPECT_EQ(copy(), crlf(join({{"220 1"},
                               notice("UUENCODE", "windo.uue"),
                               notice("UUENCODE", "pa.uue"),
                               {".", "220 2"},
                               notice("BASE64", "pa.64"),
                               {"."}})));
  EXPECT_EQ(ps.resultname, "pa");
  EXPECT_TRUE(rig.log().empty());
}

TEST_F(Extraction, PassThroughCountsArticlesAndDropsMimeLines) {
  feed({"before  ", "------abc", "", "220 1", "line", "Content-Type: text/plain", "220 2", "220 3", "a  ", "."});
  EXPECT_EQ(rig.screen.rowtext(9).substr(34, 4), " 3  ");
  finish();
  EXPECT_EQ(copy(), crlf({"before  ", "------abc", "", "220 1", "line", "220 2", "220 3", "a  ", "."}));
  EXPECT_EQ(ps.msgcount, 3);
  EXPECT_EQ(rig.sys.err.procname, "endofmessage");
}

// Inside a yEnc block every line is data, whatever it begins with, until
// "=yend"; a dot-stuffed line loses its stuffing dot, 8-bit bytes stay.
TEST_F(Extraction, YencBlockTakesEveryLineUntilItsEnd) {
  const std::string bytes8 = "\x80\xff\x01\x1b[2J\t=}" + chars(120, '\xe9');
  const Lines inside = {"=ypart begin=1 end=9", "Subject: looks like a header", "begin 644 looks.like", "end",
                        "Content-Type: x", "-----BEGIN", "220 1 looks like an article", "Content-Disposition: x",
                        "=ybegin x name=y", bytes8, "", "=yendless"};
  const std::string ybegin = "=ybegin line=128 size=9 name=my file name.bin";
  const std::string yend = "=yend size=9 crc32=01234567";
  feed(join({{"220 1", "Subject: my file.bin", "", ybegin}, inside, {"..stuffed", ".x", yend, "after", "."}}));
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1", "Subject: my file.bin", ""}, notice("YENC", "out\\ile name.yen"),
                               {"after", "."}})));
  // The name runs to the line's end; its base name keeps its last 8 characters.
  EXPECT_EQ(result("ile name.yen"), crlf(join({{ybegin}, inside, {".stuffed", "x", yend}})));
  EXPECT_EQ(testing::listdir("out"), Lines{"ile name.yen"});
  EXPECT_EQ(ps.ycount, 1);
  EXPECT_EQ((std::array{ps.uucount, ps.b64count}), (std::array{0, 0}));
  EXPECT_EQ(ps.partext, "");
  EXPECT_EQ(ps.resultfile, 0);
  EXPECT_EQ(field(14), " 1  ile name.yen    ");
  EXPECT_TRUE(rig.log().empty());
}

// Which file a "=ybegin" line opens, and where a block without "=yend" ends.
TEST(YencResults, PartsNamesAndEnds) {
  const std::string data = "data\xff";
  struct Case {
    const char* what;
    Lines before;  // files in the output directory before the run, holding "old"
    Lines article;
    std::map<std::string, Lines> after;  // the output directory afterwards (but the old files)
    Lines copy;                          // the rewritten article between its start and end lines
  } cases[] = {
      {"no name=: not yEnc", {}, {"=ybegin line=128 size=4", data, "=yend size=4"}, {},
       {"=ybegin line=128 size=4", data, "=yend size=4"}},
      {"part= and total=", {}, {"=ybegin part=3 total=20 line=128 size=9 name=a.rar", "=ypart begin=1 end=4", data,
                                "=yend size=4 part=3"},
       {{"a.y03", {"=ybegin part=3 total=20 line=128 size=9 name=a.rar", "=ypart begin=1 end=4", data,
                   "=yend size=4 part=3"}}},
       notice("YENC", "out\\a.y03")},
      {"part= without total=", {}, {"=ybegin part=12 line=128 size=9 name=a.rar", data, "=yend size=4"},
       {{"a.y12", {"=ybegin part=12 line=128 size=9 name=a.rar", data, "=yend size=4"}}}, notice("YENC", "out\\a.y12")},
      {"part 1 of total 1 is single", {}, {"=ybegin part=1 total=1 line=128 size=4 name=a.rar", data, "=yend size=4"},
       {{"a.yen", {"=ybegin part=1 total=1 line=128 size=4 name=a.rar", data, "=yend size=4"}}},
       notice("YENC", "out\\a.yen")},
      {"part 1 without total= is a part", {}, {"=ybegin part=1 line=128 size=4 name=a.rar", data, "=yend size=4"},
       {{"a.y01", {"=ybegin part=1 line=128 size=4 name=a.rar", data, "=yend size=4"}}}, notice("YENC", "out\\a.y01")},
      {"a name= inside the name counts not", {}, {"=ybegin line=128 size=4 name=x part=7 name=b.c", data, "=yend"},
       {{"7 name=b.yen", {"=ybegin line=128 size=4 name=x part=7 name=b.c", data, "=yend"}}},
       notice("YENC", "out\\7 name=b.yen")},
      {"=yend missing: the article's end closes it", {}, {"=ybegin line=128 size=9 name=a.rar", data},
       {{"a.yen", {"=ybegin line=128 size=9 name=a.rar", data}}}, notice("YENC", "out\\a.yen")},
      {"a taken name gives way", {"a.yen"}, {"=ybegin line=128 size=4 name=a.rar", data, "=yend size=4"},
       {{"a~1.yen", {"=ybegin line=128 size=4 name=a.rar", data, "=yend size=4"}}}, notice("YENC", "out\\a~1.yen")},
      {"a numbered part is replaced", {"a.y02"}, {"=ybegin part=2 line=128 size=4 name=a.rar", data, "=yend"},
       {{"a.y02", {"=ybegin part=2 line=128 size=4 name=a.rar", data, "=yend"}}}, notice("YENC", "out\\a.y02")},
      {"part 64 is a numbered part too", {"a.y64"}, {"=ybegin part=64 line=128 size=4 name=a.rar", data, "=yend"},
       {{"a.y64", {"=ybegin part=64 line=128 size=4 name=a.rar", data, "=yend"}}}, notice("YENC", "out\\a.y64")},
      {"no name", {}, {"=ybegin line=128 size=4 name=", data, "=yend"},
       {{"UNK_1.yen", {"=ybegin line=128 size=4 name=", data, "=yend"}}}, notice("YENC", "out\\UNK_1.yen")},
      {"a second =ybegin inside a block is data", {}, {"=ybegin size=4 name=a", "=ybegin size=4 name=b", "=yend"},
       {{"a.yen", {"=ybegin size=4 name=a", "=ybegin size=4 name=b", "=yend"}}}, notice("YENC", "out\\a.yen")},
      {"a UUENCODE result ends at =ybegin", {}, {"begin 644 u.bin", "M" + chars(60, 'A'), "=ybegin size=4 name=a",
                                                data, "=yend"},
       {{"u.uue", {"begin 644 u.bin", "M" + chars(60, 'A')}}, {"a.yen", {"=ybegin size=4 name=a", data, "=yend"}}},
       join({notice("UUENCODE", "out\\u.uue"), notice("YENC", "out\\a.yen")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::makedir("out");
    for (const std::string& f : c.before) testing::writefile("out/" + f, "old");
    RunState run;
    PassState ps;
    passarticle(rig, run, ps, c.article);
    EXPECT_TRUE(placeresults(rig.sys, run.names));  // as the pass does before the copy takes its place
    EXPECT_EQ(readfile("group.$$$"), copyof(c.copy));
    Lines names;
    for (const std::string& f : c.before) names.push_back(f);
    for (const auto& [name, lines] : c.after) {
      EXPECT_EQ(readfile("out/" + name), crlf(lines)) << name;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::listdir("out"), names);
    EXPECT_EQ(ps.partext, "");
    EXPECT_TRUE(rig.log().empty());
  }
}

// No result takes the place of another file: a name already taken gives way
// to X~1, X~2, ... (within 8 characters), pairs of one article stay pairs,
// and numbered parts are still replaced.
TEST(ResultNames, ATakenNameGivesWay) {
  const std::string uu = "M" + chars(60, 'A');
  const std::string b64 = b64text(72, 'Q');
  const std::string cd = "Content-Disposition: attachment; filename=\"pic.gif\"";
  const std::string cte = "Content-Transfer-Encoding: base64";
  struct Case {
    const char* what;
    Lines before;  // files in the output directory before the run, holding "old"
    std::vector<Lines> articles;
    Lines after;  // the output directory afterwards
  } cases[] = {
      {"the same name three times",
       {},
       {{"begin 644 pic.jpg", uu, "end"}, {"begin 644 pic.jpg", uu, uu, "end"}, {"begin 644 pic.jpg", "end"}},
       {"pic.uue", "pic~1.uue", "pic~2.uue"}},
      {"an earlier run's result is kept", {"pic.uue"}, {{"begin 644 pic.jpg", uu, "end"}}, {"pic.uue", "pic~1.uue"}},
      {"long names are cut to keep 8 characters",
       {"longname.uue", "longna~1.uue", "longna~2.uue", "longna~3.uue", "longna~4.uue", "longna~5.uue",
        "longna~6.uue", "longna~7.uue", "longna~8.uue"},
       {{"begin 644 verylongname.zip", uu, "end"}, {"begin 644 verylongname.zip", uu, "end"}},
       {"longname.uue", "longna~1.uue", "longna~2.uue", "longna~3.uue", "longna~4.uue", "longna~5.uue",
        "longna~6.uue", "longna~7.uue", "longna~8.uue", "longna~9.uue", "longn~10.uue"}},
      {"two BASE64 parts of one article",
       {"pic.64"},
       {{"Content-Type: multipart/mixed; boundary=b", "", "--b", cte, cd, "", b64, "--b", cte, cd, "", b64}},
       {"pic.64", "pic~1.64", "pic~2.64"}},
      {".64 and .u64 of one article stay a pair",
       {"pic.64"},
       {{cte, cd, "", b64, "begin 644 pic.gif", uu, "end"}},
       {"pic.64", "pic~1.64", "pic~1.u64"}},
      {"the pairing ends with the article",
       {"pic.64"},
       {{cte, cd, "", b64}, {"begin 644 pic.jpg", uu, "end"}},
       {"pic.64", "pic.uue", "pic~1.64"}},
      {"a numbered part is replaced",
       {"pic.u01", "pic.602"},
       {{"Subject: pic.jpg (1/2)", "begin 644 pic.jpg", uu}, {"Subject: pic.gif (2/2)", b64}},
       {"pic.602", "pic.u01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::makedir("out");
    for (const std::string& f : c.before) testing::writefile("out/" + f, "old");
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
    RunState run;
    run.outdir = "out\\";
    PassState ps;
    int n = 0;
    for (const Lines& article : c.articles)
      dispatchall(rig.sys, run, ps, join({{"220 " + std::to_string(++n) + " article"}, article, {"."}}));
    rig.sys.files.close(kFileResult);
    rig.sys.files.close(kFileCopy);
    EXPECT_TRUE(placeresults(rig.sys, run.names));  // as the pass does before the copy takes its place
    EXPECT_EQ(testing::listdir("out"), c.after);
    for (const std::string& f : c.before) {
      const bool part = f == "pic.u01" || f == "pic.602";
      EXPECT_EQ(readfile("out/" + f) == "old", !part) << f;
    }
    EXPECT_TRUE(rig.log().empty());
  }
}

// A result that gave way to a file there already and turns out to hold the
// very same bytes is not kept a second time: it is removed, and its notice
// and field name the file it gave way to. The results of one article under
// one new base name (a pair for the fix-ups) are removed all or none.
TEST(ResultNames, AResultThatIsAFileThereAlreadyIsNotKeptTwice) {
  const std::string uu = "M" + chars(60, 'A');
  const std::string b64 = b64text(72, 'Q');
  const std::string cd = "Content-Disposition: attachment; filename=\"pic.gif\"";
  const std::string cte = "Content-Transfer-Encoding: base64";
  Lines big = {"begin 644 pic.jpg"};  // several buffers long
  for (int i = 0; i < 60000; ++i) big.push_back("M" + chars(59, static_cast<char>('A' + i % 26)));
  big.push_back("end");
  Lines bigger = big;
  bigger[30000][5] = 'z';
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Lines>> before;  // files of the output directory
    std::vector<Lines> articles;
    Lines after;    // the output directory afterwards
    Lines noticed;  // the paths the notices name, in order
  } cases[] = {
      {"a rerun: the same post", {{"pic.uue", {"begin 644 pic.jpg", uu, "end"}}},
       {{"begin 644 pic.jpg", uu, "end"}}, {"pic.uue"}, {"out\\pic.uue"}},
      {"a post downloaded twice", {},
       {{"begin 644 pic.jpg", uu, "end"}, {"begin 644 pic.jpg", uu, "end"}}, {"pic.uue"},
       {"out\\pic.uue", "out\\pic.uue"}},
      {"a large post again", {{"pic.uue", big}}, {big}, {"pic.uue"}, {"out\\pic.uue"}},
      {"one byte differs", {{"pic.uue", bigger}}, {big}, {"pic.uue", "pic~1.uue"}, {"out\\pic~1.uue"}},
      {"one line longer", {{"pic.uue", {"begin 644 pic.jpg", uu, "end"}}}, {{"begin 644 pic.jpg", uu, uu, "end"}},
       {"pic.uue", "pic~1.uue"}, {"out\\pic~1.uue"}},
      {"one line shorter", {{"pic.uue", {"begin 644 pic.jpg", uu, uu, "end"}}}, {{"begin 644 pic.jpg", uu, "end"}},
       {"pic.uue", "pic~1.uue"}, {"out\\pic~1.uue"}},
      {"a pair, both the same", {{"pic.64", {cte, cd, "", b64}}, {"pic.u64", {"begin 644 pic.gif", uu, "end"}}},
       {{cte, cd, "", b64, "begin 644 pic.gif", uu, "end"}}, {"pic.64", "pic.u64"}, {"out\\pic.64", "out\\pic.u64"}},
      {"a pair, only one the same", {{"pic.64", {cte, cd, "", b64}}, {"pic.u64", {"begin 644 pic.gif", uu, uu, "end"}}},
       {{cte, cd, "", b64, "begin 644 pic.gif", uu, "end"}}, {"pic.64", "pic.u64", "pic~1.64", "pic~1.u64"},
       {"out\\pic~1.64", "out\\pic~1.u64"}},
      // A line copied while the result is still being written: its notice
      // has gone before it, naming the result.
      {"the notice went out first", {{"pic.64", {cte, cd, "", b64, b64}}}, {{cte, cd, "", b64, "----x", b64}},
       {"pic.64", "pic~1.64"}, {"out\\pic~1.64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::makedir("out");
    for (const auto& [name, lines] : c.before) testing::writefile("out/" + name, crlf(lines));
    ASSERT_EQ(rig.sys.files.openwrite(kFileCopy, "group.$$$"), 0);
    RunState run;
    run.outdir = "out\\";
    PassState ps;
    int n = 0;
    for (const Lines& article : c.articles)
      dispatchall(rig.sys, run, ps, join({{"220 " + std::to_string(++n) + " article"}, article, {"."}}));
    rig.sys.files.close(kFileResult);
    rig.sys.files.close(kFileCopy);
    EXPECT_EQ(testing::listdir("out"), c.after);
    for (const auto& [name, lines] : c.before) EXPECT_TRUE(readfile("out/" + name) == crlf(lines)) << name;
    Lines noticed;
    for (const std::string& l : testing::lines(readfile("group.$$$")))
      if (auto at = l.find(" content written to: "); at != std::string::npos)
        noticed.push_back(l.substr(at + 21, l.size() - at - 21 - 13));
    EXPECT_EQ(noticed, c.noticed);
    EXPECT_TRUE(rig.log().empty());
  }
}

// The notice, the screen field and resultname carry the name really used.
TEST_F(Extraction, TheNameReallyUsedIsShownAndNoted) {
  testing::writefile("out/pic.uue", "old");
  feed({"220 1", "begin 644 pic.jpg", uu1, "end", "."});
  finish();
  EXPECT_EQ(copy(), crlf(join({{"220 1"}, notice("UUENCODE", "out\\pic~1.uue"), {"."}})));
  EXPECT_EQ(field(12), " 1  pic~1.uue       ");
  EXPECT_EQ(ps.resultname, "pic~1");
}

// No result opens one of the run's own files, numbered parts included.
TEST_F(Extraction, NoResultOpensOneOfTheRunsOwnFiles) {
  testing::writefile("out/pic.u01", "a group file");
  ownfile(rig.sys, run.names, "out\\pic.u01");
  ownfile(rig.sys, run.names, "out\\.\\doc.uue");  // not there yet
  feed({"220 1", "Subject: pic (1/2)", "begin 644 pic.jpg", uu1, ".", "220 2", "begin 644 doc.txt", uu2, "end", "."});
  finish();
  EXPECT_EQ(result("pic.u01"), "a group file");
  EXPECT_EQ(result("pic~1.u01"), crlf({"begin 644 pic.jpg", uu1}));
  EXPECT_EQ(result("doc~1.uue"), crlf({"begin 644 doc.txt", uu2, "end"}));
  EXPECT_FALSE(exists("out/doc.uue"));
}

// A MIME part without a "Content-Disposition:" line: its "content-" lines
// are held, and the empty line after them cuts it out when they say BASE64.
TEST(MimeParts, AHeldBase64PartIsCutOutWhole) {
  const std::string b64 = b64text(76, 'Q');
  Lines seventy;
  for (int i = 1; i <= 69; ++i) seventy.push_back("Content-X-" + std::to_string(i) + ": y");
  seventy.push_back("Content-Transfer-Encoding: base64");
  const Lines held70(seventy.begin() + 64, seventy.end());
  struct Case {
    const char* what;
    Lines article;   // between the start line and "."
    Lines copy;      // what the rewritten group file holds of it
    std::string result;  // its one result file, or none
    Lines content;
  } cases[] = {
      {"text part first, the image named only in Content-Type",
       {"Subject: pics", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
        "Content-Type: text/plain", "", "see the picture", "--b", "Content-Type: image/gif; name=\"pic.gif\"",
        "Content-Transfer-Encoding: base64", "", b64, "QUJD", "--b--"},
       join({{"Subject: pics", "MIME-Version: 1.0", "", "--b", "", "see the picture", "--b"},
             notice("BASE64", "out\\pic.64"), {"--b--"}}),
       "pic.64",
       {"Content-Type: image/gif; name=\"pic.gif\"", "Content-Transfer-Encoding: base64", "", b64, "QUJD"}},
      {"lower case, unquoted name, BASE64 in capitals",
       {"--b", "content-type: application/pdf; name=doc.pdf", "content-transfer-encoding:\t BASE64", "", b64},
       join({{"--b", "content-type: application/pdf; name=doc.pdf", "content-transfer-encoding:\t BASE64"},
             notice("BASE64", "out\\doc.64")}),
       "doc.64",
       {"content-type: application/pdf; name=doc.pdf", "content-transfer-encoding:\t BASE64", "", b64}},
      {"a single-part article whose own header says base64",
       {"Subject: data", "Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64", "", b64},
       join({{"Subject: data"}, notice("BASE64", "out\\UNK_1.64")}),
       "UNK_1.64",
       {"Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64", "", b64}},
      {"Content-disposition with a lower-case d names the file",
       {"--b", "Content-Type: image/png; name=\"other.png\"", "Content-disposition: attachment; filename=\"d.png\"",
        "Content-Transfer-Encoding: base64", "", b64},
       join({{"--b"}, notice("BASE64", "out\\d.64")}),
       "d.64",
       {"Content-Type: image/png; name=\"other.png\"", "Content-disposition: attachment; filename=\"d.png\"",
        "Content-Transfer-Encoding: base64", "", b64}},
      {"a quoted-printable part is not cut out",
       {"--b", "Content-Type: text/plain; name=\"t.txt\"", "Content-Transfer-Encoding: quoted-printable", "",
        "caf=C3=A9", "--b--"},
       {"--b", "", "caf=C3=A9", "--b--"},
       "",
       {}},
      {"a boundary between the header and the empty line empties the hold",
       {"Content-Transfer-Encoding: base64", "--b", "", "text"},
       {"--b", "", "text"},
       "",
       {}},
      {"a Content-Disposition line is held with the others, and names the file",
       {"--b", "Content-Type: image/gif; name=\"other.gif\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"pic.gif\"", "", b64},
       join({{"--b"}, notice("BASE64", "out\\pic.64")}),
       "pic.64",
       {"Content-Type: image/gif; name=\"other.gif\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"pic.gif\"", "", b64}},
      {"an unquoted file name",
       {"Content-Disposition: attachment; filename=pic.gif", "Content-Transfer-Encoding: base64", "", b64},
       notice("BASE64", "out\\pic.64"),
       "pic.64",
       {"Content-Disposition: attachment; filename=pic.gif", "Content-Transfer-Encoding: base64", "", b64}},
      {"a text part with a Content-Disposition line stays",
       {"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b", "Content-Type: text/plain",
        "Content-Disposition: inline; filename=\"notes.txt\"", "", "the notes", "--b--"},
       {"", "--b", "", "the notes", "--b--"},
       "",
       {}},
      {"a quoted header in a body is text",
       {"", "> Content-Type: text/plain", "Content-Transfer-Encoding: base64", "Content-Disposition: attachment", "",
        b64},
       {"", "> Content-Type: text/plain", "Content-Transfer-Encoding: base64", "Content-Disposition: attachment", "",
        b64},
       "",
       {}},
      {"70 Content- lines: the 65th empties the hold first",
       join({seventy, {"", b64}}),
       notice("BASE64", "out\\UNK_1.64"),
       "UNK_1.64",
       join({held70, {"", b64}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    RunState run;
    PassState ps;
    passarticle(rig, run, ps, c.article);
    EXPECT_EQ(readfile("group.$$$"), copyof(c.copy));
    EXPECT_EQ(testing::listdir("out"), c.result.empty() ? Lines{} : Lines{c.result});
    if (!c.result.empty()) {
      EXPECT_EQ(readfile("out/" + c.result), crlf(c.content));
    }
    EXPECT_TRUE(rig.log().empty());
  }
}

// The pass moves lines that go where the line before went in runs: the
// group file it reads gives the same copy, result files, counts and state as
// handing every line on by itself, wherever runs and buffers begin and end.
TEST(ExtractionRuns, SameAsLineByLine) {
  testing::Rig rig;
  unsigned seed = 7;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto eol = [&]() { return next(40) == 0 ? "\n" : "\r\n"; };
  std::string group = "lines before the first article\r\n";
  for (int a = 0; group.size() < (3u << 20); ++a) {
    group += "220 " + std::to_string(a) + " article\r\n";
    const unsigned kind = next(6);
    group += kind == 2 ? "Subject: post " + std::to_string(a) + " (" + std::to_string(1 + a % 3) + "/3)\r\n"
                       : "Subject: talk " + std::to_string(a) + "\r\n";
    if (kind == 3) group += "Content-Type: multipart/mixed; boundary=\"----=_boundary\"\r\n";
    // Header lines, held or not, and folded lines that continue them.
    if (next(2)) group += "X-Header: a\r\n folded\r\ncontent-language: en;\r\n\tfolded too\r\nOrganization: none\r\n";
    group += "\r\n";
    for (unsigned i = next(30); i > 0; --i) {
      switch (next(12)) {
        case 0: group += "------=_boundary"; break;
        case 1: group += "Content-Type: text/plain"; break;
        case 2: group += "end"; break;
        case 3: group += ""; break;
        case 4: group += "..dot-stuffed talk"; break;
        default: group += "talk " + std::string(next(90), static_cast<char>('a' + next(26)));
      }
      group += eol();
    }
    if (kind == 1 || (kind == 2 && a % 3 == 0)) group += "begin 644 f" + std::to_string(a) + ".bin\r\n";
    if (kind == 1 || kind == 2) {
      // Data lines; the later parts of a post go on without a begin line.
      const std::size_t width = next(3) == 0 ? 60 : 61;
      for (unsigned i = 20 + next(600); i > 0; --i)
        group += (next(40) ? "M" + std::string(width - 1, static_cast<char>('!' + next(60))) : "..5" + std::string(19, 'x')) +
                 eol();
      if (kind == 1 || a % 3 == 2)
        group += "`\r\nend\r\n";
      else if (next(2))
        group += "\r\n-- \r\nthe poster's signature\r\n";  // which ends the part
    }
    if (kind == 4 && a % 2 == 0) {
      // yEnc: 8-bit lines, dot-stuffed ones, and lines that look like headers.
      group += "=ybegin part=" + std::to_string(1 + a % 3) + " line=128 size=9 name=y" + std::to_string(a) + ".bin\r\n";
      for (unsigned i = 10 + next(300); i > 0; --i) {
        switch (next(20)) {
          case 0: group += "..stuffed"; break;
          case 1: group += "Subject: data"; break;
          case 2: group += "220 data"; break;
          default: group += std::string(128, static_cast<char>(0x80 + next(120)));
        }
        group += eol();
      }
      if (next(4)) group += "=yend size=9\r\n";
    }
    if (kind == 3) {
      group += "------=_boundary\r\nContent-Transfer-Encoding: base64\r\n";
      group += "Content-Disposition: attachment; filename=\"p" + std::to_string(a) + ".gif\"\r\n\r\n";
      for (unsigned i = 10 + next(400); i > 0; --i)
        group += (next(50) ? std::string(72, static_cast<char>('A' + next(26))) : next(2) ? "---not a boundary" : "--") +
                 eol();
      group += "------=_boundary--\r\n";
    }
    group += ".\r\n";
  }
  group += "a last line without an end";
  testing::writefile("g.dlu", group);

  // Line by line (step 0), then in runs that end wherever the position is
  // next to be shown, for steps from a byte to the pass's own.
  auto pass = [&](long long step, const std::string& outdir) {
    testing::makedir(outdir);
    Sys& sys = rig.sys;
    sys.files.closebehind(kFileResult, step > 0);
    PassState ps;
    RunState run;
    run.outdir = outdir + "\\";
    openin(sys, kFileIn, "g.dlu");
    openout(sys, kFileCopy, outdir + "\\g.$$$");
    const LinesRead read = passlines(sys, kFileIn, run, ps, step);
    EXPECT_TRUE(read.whole);
    closefile(sys, kFileIn);
    closefile(sys, kFileCopy);
    sys.files.closebehind(kFileResult, false);
    closefile(sys, kFileResult);
    return std::pair(ps, read.lines);
  };
  const auto [one, lines] = pass(0, "one");
  const std::string procname(std::string_view(rig.sys.err.procname));
  const auto log = rig.log();
  EXPECT_GT(one.uucount, 50);
  EXPECT_GT(one.b64count, 20);
  EXPECT_GT(one.ycount, 20);
  const auto names = testing::listdir("one");
  auto logs = log;
  for (long long step : {1LL, 700LL, 70001LL, kPositionStep}) {
    SCOPED_TRACE(step);
    const std::string dir = "runs" + std::to_string(step);
    const auto [runs, count] = pass(step, dir);
    EXPECT_EQ(count, lines);
    EXPECT_EQ(std::string_view(rig.sys.err.procname), procname);
    logs.insert(logs.end(), log.begin(), log.end());
    EXPECT_TRUE(rig.log() == logs);
    EXPECT_EQ(runs.msgcount, one.msgcount);
    EXPECT_EQ(runs.uucount, one.uucount);
    EXPECT_EQ(runs.b64count, one.b64count);
    EXPECT_EQ(runs.ycount, one.ycount);
    EXPECT_EQ(runs.unkcount, one.unkcount);
    EXPECT_EQ(runs.partext, one.partext);
    EXPECT_EQ(runs.resultname, one.resultname);
    EXPECT_EQ(runs.linecode, one.linecode);
    ASSERT_EQ(testing::listdir(dir), names);
    for (const std::string& name : names) {
      std::string a = readfile("one/" + name), b = readfile(dir + "/" + name);
      if (name == "g.$$$") {
        // The notices name the directory the results went to.
        for (std::size_t at = 0; (at = a.find("one\\", at)) != std::string::npos; at += dir.size() + 1)
          a.replace(at, 4, dir + "\\");
      }
      EXPECT_TRUE(a == b) << name;
    }
  }
}

// The position field shows, for every step, what it shows when each line is
// read by itself: the read position rounded up to 128 bytes, once it has moved
// on by the step, wherever runs of lines begin and end.
TEST(ExtractionRuns, ShowTheReadPositionAsLineByLine) {
  class Positions : public ScreenModel {
   public:
    void locate(int row, int col) override {
      field = row == kPositionField.row && col == kPositionField.col;
      ScreenModel::locate(row, col);
    }
    void print(std::string_view text, bool newline) override {
      if (field) shown.emplace_back(text);
      ScreenModel::print(text, newline);
    }
    bool field = false;
    std::vector<std::string> shown;
  };
  testing::Rig rig;
  std::string group = "220 1 article\r\n";
  for (int i = 0; group.size() < (600u << 10); ++i)
    group += (i % 97 == 0 ? "Content-Type: text/plain" : "talk " + std::string(static_cast<std::size_t>(i % 61), 'x')) +
             "\r\n";
  testing::writefile("g.dlu", group);
  for (long long step : {700LL, 70001LL, kPositionStep}) {
    SCOPED_TRACE(step);
    std::vector<std::string> expected;
    long long shown = -step;
    for (std::size_t at = group.find('\n'); at != std::string::npos; at = group.find('\n', at + 1)) {
      const long long position = blocksbegun(static_cast<long long>(at + 1));
      if (position >= shown + step) expected.push_back(numtext(shown = position));
    }
    Positions screen;
    Sys sys(Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec});
    testing::armlog(sys, rig.dosdir());
    PassState ps;
    RunState run;
    openin(sys, kFileIn, "g.dlu");
    openout(sys, kFileCopy, "g.$$$");
    passlines(sys, kFileIn, run, ps, step);
    closefile(sys, kFileIn);
    closefile(sys, kFileCopy);
    EXPECT_EQ(screen.shown, expected);
  }
}

// A run moves the lines after the one handed on, and leaves the procedure
// entered last and the file the last step worked on as that line left them.
TEST(ExtractionRuns, LeaveTheProcedureNameAndStepFileAlone) {
  testing::Rig rig;
  Sys& sys = rig.sys;
  testing::writefile("g.dlu", testing::crlf({"220 1", "", "plain", "more", "still more", "."}));
  openin(sys, kFileIn, "g.dlu");
  openout(sys, kFileCopy, "g.$$$");
  PassState ps;
  RunState run;
  for (int i = 0; i < 3; ++i) {
    readline(sys, kFileIn, ps.textline);
    dispatchline(sys, run, ps);
  }
  const std::string procname(std::string_view(sys.err.procname));
  const int stepfile = sys.stepfile;
  EXPECT_EQ(dispatchrun(sys, kFileIn, ps, 1 << 20), 2);
  EXPECT_EQ(std::string_view(sys.err.procname), procname);
  EXPECT_EQ(sys.stepfile, stepfile);
  EXPECT_EQ(ps.linecode, codeplain);
  closefile(sys, kFileIn);
  closefile(sys, kFileCopy);
  EXPECT_EQ(testing::readfile("g.$$$"), testing::crlf({"220 1", "", "plain", "more", "still more"}));
}

}  // namespace
}  // namespace zem
