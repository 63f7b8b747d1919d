/*
 * Checks the attachment decoders against small tables and single calls whose expected bytes are
 * written out by hand. Each table row becomes one pass through the decoder under test, and a
 * failing expectation prints the row's input so that it can be found. Rows cover refused input as
 * well as good input, since callers depend on the status and on what is left in the output string.
 * Only the yEnc line comes from a helper, which encodes the plain bytes that the decoder must give
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "post/decoders.h"
#include "tests/posttesting.h"

namespace zem {
namespace {

TEST(Decoders, UuencodeLines) {
  // The length character counts bytes as its code less 32: "#" (35) promises 3 bytes, so 4
  // characters must follow, while "$" (36) promises 4 and needs 8. In "!00``" the two "0" are 16
  // each, and 16 * 4 + 16 / 16 = 65 gives "A".
  struct Case {
    const char* line;
    UuStatus status;
    std::string bytes;
  } cases[] = {
      {"#0V%T", UuStatus::kOk, "Cat"},
      {",2&5L;&\\L('=O<FQD", UuStatus::kOk, "Hello, world"},
      {"!00``", UuStatus::kOk, "A"},
      {"!00  ", UuStatus::kOk, "A"},        // blanks for zeros, as old encoders write
      {"#0V%TX", UuStatus::kOk, "Cat"},      // a check character
      {"#0V%T   ", UuStatus::kOk, "Cat"},    // trailing blanks
      {"`", UuStatus::kOk, ""},
      {"", UuStatus::kOk, ""},               // the zero line with its blank trimmed
      {"#0V%", UuStatus::kBadLength, ""},    // a character short
      {"#0V%TXY", UuStatus::kBadLength, ""}, // two more
      {"$0V%T", UuStatus::kBadLength, ""},   // says 4 bytes, holds the characters of 3
      {"#0v%T", UuStatus::kBadChar, ""},     // "v" is outside the alphabet
      {"a0V%T", UuStatus::kBadChar, ""},
  };
  for (const Case& c : cases) {
    // The "x" put in beforehand shows that decoding appends rather than overwrites, and that a
    // refused line leaves the string as it was.
    std::string out = "x";
    EXPECT_EQ(uudecodeline(c.line, out), c.status) << c.line;
    EXPECT_EQ(out, "x" + c.bytes) << c.line;
  }
  EXPECT_TRUE(uubeginline("begin 644 a.jpg"));
  EXPECT_TRUE(uubeginline("begin 0644 my file.jpg"));
  EXPECT_FALSE(uubeginline("begin-base64 644 a.jpg"));
  EXPECT_FALSE(uubeginline("begin 644"));
  // One blank separates the mode from the name, so the second blank belongs to the name; only
  // trailing blanks go.
  EXPECT_EQ(uubeginname("begin 644  my file.jpg  "), " my file.jpg");
  EXPECT_EQ(uubeginname("begin 644 C:\\dir\\a.jpg"), "C:\\dir\\a.jpg");
  EXPECT_TRUE(uuendline("end"));
  EXPECT_TRUE(uuendline("end  "));
  EXPECT_FALSE(uuendline("ends"));
}

// Pieces fed one after the other, as lines or parts of lines.
TEST(Decoders, Base64) {
  struct Case {
    std::vector<std::string> pieces;
    Base64Decoder::Status status;
    bool complete;
    std::string bytes;
  } cases[] = {
      {{"SGVsbG8sIHdvcmxkIQ=="}, Base64Decoder::kFed, true, "Hello, world!"},
      {{"SGVsbG", "8sIHdv", "cmxkIQ", "=="}, Base64Decoder::kFed, true, "Hello, world!"},
      {{"YWI="}, Base64Decoder::kFed, true, "ab"},
      {{"YQ=", "="}, Base64Decoder::kFed, true, "a"},
      {{"YWJj", "YQ"}, Base64Decoder::kFed, false, "abc"},       // ends inside a group
      {{"YW*j"}, Base64Decoder::kBadChar, false, ""},
      {{"YWJj", "YW Jj"}, Base64Decoder::kBadChar, false, "abc"}, // a blank inside a line
      {{"Y==="}, Base64Decoder::kBadPadding, false, ""},
      {{"YQ=a"}, Base64Decoder::kBadPadding, false, ""},
      {{"YWI=", "YWJj"}, Base64Decoder::kAfterEnd, true, "ab"},
  };
  for (const Case& c : cases) {
    // A new decoder for each row, because a partly filled group and the end of the data carry over
    // from one feed() to the next. "SGVsbG" leaves 2 characters waiting for the next piece.
    Base64Decoder d;
    std::string out;
    Base64Decoder::Status s = Base64Decoder::kFed;
    for (const std::string& p : c.pieces)
      if ((s = d.feed(p, out)) != Base64Decoder::kFed) break;
    EXPECT_EQ(s, c.status) << c.pieces[0];
    // Whether the data is complete is asked only when every piece was accepted.
    if (s == Base64Decoder::kFed) {
      EXPECT_EQ(d.complete(), c.complete) << c.pieces[0];
    }
    // Compares just the leading bytes, so a row that fails does not settle whether the refused
    // piece left something after them.
    EXPECT_EQ(out.substr(0, c.bytes.size()), c.bytes) << c.pieces[0];
  }
}

TEST(Decoders, Yenc) {
  std::string plain = "Hello, world";
  // The NUL is added separately because a string built from a literal would end at it.
  plain += '\0';
  plain += '=';
  const std::string line = testing::yencoded(plain);
  std::string out;
  ASSERT_TRUE(ydecodeline(line, out));
  EXPECT_EQ(out, plain);
  EXPECT_FALSE(ydecodeline("abc=", out));  // an escape split off
  EXPECT_EQ(out, plain);
  EXPECT_EQ(crc32of(0, "Hello, world"), 0xe79aa9c2u);
  // Passing the first piece's CRC on to the second must give the CRC of the whole, so a part can
  // be summed line by line.
  EXPECT_EQ(crc32of(crc32of(0, "Hello, "), "world"), 0xe79aa9c2u);

  YLine b = yline("=ybegin part=2 total=3 line=128 size=9000 name=my  file (1).jpg ");
  EXPECT_EQ(b.kind, YLine::kBegin);
  EXPECT_EQ((std::array{b.part, b.total, b.size}), (std::array{2LL, 3LL, 9000LL}));
  EXPECT_EQ(b.name, "my  file (1).jpg");
  YLine p = yline("=ypart begin=101 end=200");
  EXPECT_EQ((std::array{p.begin, p.end}), (std::array{101LL, 200LL}));
  YLine e = yline("=yend size=100 part=2 pcrc32=0000abcd crc32=E79AA9C2");
  EXPECT_TRUE(e.haspcrc32 && e.hascrc32);
  EXPECT_EQ(e.pcrc32, 0xabcdu);
  EXPECT_EQ(e.crc32, 0xe79aa9c2u);
  EXPECT_TRUE(yline("=yend size=1x").bad);
  // The keyword has to end where it should; with a letter more, the line counts as data.
  EXPECT_EQ(yline("=ybeginx").kind, YLine::kNone);
}

TEST(Decoders, MimeNames) {
  // In ISO-8859-1 E4 is U+00E4, which becomes C3 A4 in UTF-8. The blank between two encoded words
  // disappears, while "_" in a Q word stands for a blank. A "filename" must not answer for "name".
  struct Case {
    std::vector<std::string> header;
    const char* field;
    const char* param;
    const char* name;  // null: no such parameter
  } cases[] = {
      {{"Content-Disposition: attachment; filename=\"chart.png\""}, "Content-Disposition", "filename", "chart.png"},
      {{"Content-Disposition: attachment; FileName=plain.txt; size=3"}, "content-disposition", "filename",
       "plain.txt"},
      {{"Content-Disposition: attachment;", "\tfilename=\"my \\\"q\\\" file.txt\""}, "Content-Disposition",
       "filename", "my \"q\" file.txt"},
      {{"Content-Disposition: attachment; filename*=utf-8''caf%C3%A9%20x.txt"}, "Content-Disposition", "filename",
       "caf\xc3\xa9 x.txt"},
      {{"Content-Disposition: attachment;", " filename*0*=iso-8859-1''f%E4ll;", " filename*1=\" part.txt\""},
       "Content-Disposition", "filename", "f\xc3\xa4ll part.txt"},
      {{"Content-Type: image/png; name=\"=?UTF-8?B?ZsOkbGwucG5n?=\""}, "Content-Type", "name", "f\xc3\xa4ll.png"},
      {{"Content-Type: image/png; name=\"=?iso-8859-1?Q?f=E4ll_x?= =?utf-8?q?.png?=\""}, "Content-Type", "name",
       "f\xc3\xa4ll x.png"},
      {{"Content-Type: image/png; filename=\"x.png\""}, "Content-Type", "name", nullptr},
      {{"Content-Disposition: attachment"}, "Content-Disposition", "filename", nullptr},
  };
  for (const Case& c : cases) {
    // The fields stay in a local variable because the value found is a pointer into them.
    const auto fields = unfold(c.header);
    const std::string* value = headerfield(fields, c.field);
    ASSERT_NE(value, nullptr) << c.header[0];
    std::string name;
    EXPECT_EQ(mimeparam(*value, c.param, name), c.name != nullptr) << c.header[0];
    if (c.name) {
      EXPECT_EQ(name, c.name) << c.header[0];
    }
  }
  EXPECT_EQ(mimevalue(" Base64 ; x=y"), "base64");
  EXPECT_EQ(decodewords("a =?utf-8?q?b?= c"), "a b c");
}

}  // namespace
}  // namespace zem
