/*
 * Runs decoderesults() over small result files in an output directory and compares what is there
 * afterwards, and what was logged or shown, with what is expected. The helpers at the top build
 * the encoded texts: yenc() takes any data, while uue() and mime() wrap fixed bodies that decode
 * to "Cat" and "Hello, world!", so a case varies just names and headers. Each test sets up a Rig,
 * puts the files in place, records the run's results with recordresult() and then decodes. Files
 * that are present but not recorded stand for an earlier run and must be passed over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "post/decode.h"
#include "post/decoders.h"
#include "tests/posttesting.h"

namespace zem {
namespace {

using testing::crlf;
using testing::Files;

// A yEnc single part of `data` as encoders write it, its CRC as given.
std::string yenc(const std::string& data, const std::string& name, std::uint32_t crc) {
  // The size given here and in the =yend line is that of the decoded data, not of the encoded
  // text.
  std::vector<std::string> lines{"=ybegin line=128 size=" + std::to_string(data.size()) + " name=" + name};
  std::string line;
  for (char c : data) {
    line += testing::yencoded(std::string_view(&c, 1));  // an escape pair never split
    // A line is closed once it holds 128 characters or more, so it has 129 when an escape pair
    // straddles the limit. The exchange hands over the full line and leaves an empty one to go on
    // with.
    if (line.size() >= 128) lines.push_back(std::exchange(line, ""));
  }
  if (!line.empty()) lines.push_back(line);
  // Eight hex digits and the closing zero.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", crc);
  lines.push_back("=yend size=" + std::to_string(data.size()) + " crc32=" + hex);
  return crlf(lines);
}

// "#" is the length character for 3 bytes (35 - 32). "0V%T" gives the values 16, 54, 5 and 52,
// whose 24 bits are 0x43 0x61 0x74, "Cat". The "`" line has length 0 and adds nothing.
const std::string kCat = crlf({"begin 644 notes.txt", "#0V%T", "`", "end"});  // "Cat"
std::string uue(const std::string& name) { return crlf({"begin 644 " + name, "#0V%T", "`", "end"}); }
const std::string kHello = "Hello, world!";
// Puts a fixed BASE64 body behind the header lines given. The two data lines decode to "Hello,"
// and " world!", the second one padded; the empty line and the boundary line "--b--" after them
// must not be taken for data.
std::string mime(const std::vector<std::string>& header) {
  std::vector<std::string> lines = header;
  for (const char* l : {"", "SGVsbG8s", "IHdvcmxkIQ==", "", "--b--", ""}) lines.push_back(l);
  return crlf(lines);
}
const std::string kChart = mime({"Content-Disposition: attachment; filename=\"chart.png\"", "MIME-Version: 1.0"});
// As 7 and 256 have no common factor, the first 256 of the 600 bytes already take each byte value
// once. The yEnc case therefore meets the bytes that have to be escaped, and the data runs over
// several lines.
std::string binary() {
  std::string b;
  for (int i = 0; i < 600; ++i) b += static_cast<char>(i * 7);
  return b;
}

// One row of the table. What must be in the output directory afterwards is `before` and `added`
// together, so a row with an empty `added` demands that decoding leaves no new file.
struct DecodeCase {
  const char* what;
  Files before;
  std::vector<std::string> thisrun;  // the results this run wrote
  Files added;                       // what the decoding adds
  std::vector<std::string> log;      // each line up to the output directory
};

TEST(Decode, Table) {
  const std::string bin = binary();
  // The data is sound and only the lowest bit of the stated CRC is flipped, so the CRC comparison
  // is the one check that can fail.
  const std::string badcrc = yenc(bin, "g", crc32of(0, bin) ^ 1);
  char crcs[64];
  std::snprintf(crcs, sizeof crcs, "CRC %08x, =yend says crc32=%08x", crc32of(0, bin), crc32of(0, bin) ^ 1);
  // The failure is reported at the =yend line. That is the last line of the text, so its number is
  // the count of line ends.
  const std::string crcfailure = "Code  13 Type mismatch in decode crc.yen: line " +
                                 std::to_string(std::count(badcrc.begin(), badcrc.end(), '\n')) + ": " + crcs;
  // In the failing rows each text breaks one rule. "#0V%" promises 3 bytes, which take 5
  // characters, but has 4; "v" lies above "`" and so outside UUENCODE; "YQ==" is complete, so
  // "YWJj" behind it is data after the padding; "YWJjZ" is a whole group and one character more.
  // The log is expected in the order of the names, not in the order in which the results were
  // recorded.
  const DecodeCase cases[] = {
      {"each kind beside its result",
       {{"notes.uue", kCat}, {"chart.64", kChart}, {"movie.yen", yenc(bin, "movie 1.mpg", crc32of(0, bin))}},
       {"notes.uue", "chart.64", "movie.yen"},
       {{"notes.txt", "Cat"}, {"chart.png", kHello}, {"movie 1.mpg", bin}},
       {}},
      {"an earlier run's result and a numbered part are left as they are",
       {{"old.uue", kCat}, {"new.u01", kCat}, {"new.uue", uue("new.txt")}},
       {"new.u01", "new.uue"},
       {{"new.txt", "Cat"}},
       {}},
      {"a taken name gives way, its extension kept",
       {{"a.uue", uue("photo.jpg")}, {"b.uue", uue("photo.jpg")}, {"photo.jpg", "mine"}},
       {"a.uue", "b.uue"},
       {{"photo~1.jpg", "Cat"}, {"photo~2.jpg", "Cat"}},
       {}},
      {"names: the last component, control characters replaced, blanks kept",
       {{"a.uue", uue("../../etc/evil.txt")},
        {"b.uue", uue("C:\\dir\\my file.txt")},
        {"c.uue", uue("d:x\x1b[2Jy.txt")},
        {"d.uue", uue("dir/")}},
       {"a.uue", "b.uue", "c.uue", "d.uue"},
       {{"evil.txt", "Cat"}, {"my file.txt", "Cat"}, {"x_[2Jy.txt", "Cat"}, {"d.bin", "Cat"}},
       {}},
      {"the run's own names and results' extensions are never taken",
       {{"a.uue", uue("zemplaro.cfg")}, {"b.uue", uue("pic.u01")}, {"c.uue", uue("x.664")},
        {"d.uue", uue("zemplaro.dec")}, {"e.uue", uue("news.dlu")}},
       {"a.uue", "b.uue", "c.uue", "d.uue", "e.uue"},
       {{"zemplaro~1.cfg", "Cat"}, {"pic.u01.bin", "Cat"}, {"x.664.bin", "Cat"}, {"zemplaro~1.dec", "Cat"},
        {"news~1.dlu", "Cat"}},
       {}},
      {"MIME names: RFC 2231, RFC 2047, name= of Content-Type, none",
       {{"a.64", mime({"Content-Disposition: attachment;", " filename*=utf-8''caf%C3%A9.txt"})},
        {"b.64", mime({"Content-Type: text/plain; name=\"=?utf-8?q?r=C3=A9sum=C3=A9.txt?=\"",
                       "Content-Transfer-Encoding: BASE64"})},
        {"c.64", mime({"Content-Disposition: inline"})},
        {"d.64", crlf({"SGVsbG8sIHdvcmxkIQ=="})}},
       {"a.64", "b.64", "c.64", "d.64"},
       {{"caf\xc3\xa9.txt", kHello}, {"r\xc3\xa9sum\xc3\xa9.txt", kHello}, {"c.bin", kHello}, {"d.bin", kHello}},
       {}},
      {"other encodings are left alone",
       {{"q.64", crlf({"Content-Disposition: attachment; filename=\"q.txt\"",
                       "Content-Transfer-Encoding: quoted-printable", "", "caf=C3=A9"})},
        {"t.64", crlf({"Content-Disposition: inline; filename=\"t.txt\"", "", "Just text, in lines.", "More."})}},
       {"q.64", "t.64"},
       {},
       {}},
      {"a signature after the data is no data",
       {{"s.64", crlf({"Content-Disposition: attachment; filename=\"s.txt\"", "", "SGVsbG8s", "IHdvcmxkIQ==", "", "-- ",
                       "Joe", "Joe Bloggs, 12 Mill Lane, Leeds"})}},
       {"s.64"},
       {{"s.txt", kHello}},
       {}},
      {"failed checks: one line each, no decoded file",
       {{"len.uue", crlf({"begin 644 a", "#0V%", "end"})},
        {"char.uue", crlf({"begin 644 b", "#0v%T", "end"})},
        {"noend.uue", crlf({"begin 644 c", "#0V%T"})},
        {"alpha.64", crlf({"Content-Disposition: attachment; filename=\"d\"", "", "SGVsbG8s", "IHdv*mxkIQ=="})},
        {"pad.64", crlf({"Content-Disposition: attachment; filename=\"e\"", "", "YQ==", "YWJj"})},
        {"short.64", crlf({"Content-Disposition: attachment; filename=\"f\"", "", "YWJjZ"})},
        {"crc.yen", badcrc},
        {"size.yen", crlf({"=ybegin line=128 size=2 name=h", "kl", "=yend size=3 crc32=00000000"})},
        {"open.yen", crlf({"=ybegin line=128 size=2 name=i", "kl"})},
        // Parts joined with a signature between them: the data does not end at "-- ".
        {"join.64", crlf({"Content-Disposition: attachment; filename=\"j\"", "", "SGVsbG8s", "-- ", "Joe",
                          "IHdvcmxkIQ==IHdvcmxkIQ=="})}},
       {"len.uue", "char.uue", "noend.uue", "alpha.64", "pad.64", "short.64", "crc.yen", "size.yen", "open.yen",
        "join.64"},
       {},
       {"Code  13 Type mismatch in decode alpha.64: line 4: a character outside BASE64",
        "Code  13 Type mismatch in decode char.uue: line 2: a character outside UUENCODE",
        crcfailure,
        "Code  13 Type mismatch in decode join.64: line 6: BASE64 data after the end of the part",
        "Code  59 Bad record length in decode len.uue: line 2: its length does not agree with its length character",
        "Code  62 Input past end of file in decode noend.uue: no end line",
        "Code  62 Input past end of file in decode open.yen: no =yend line",
        "Code  13 Type mismatch in decode pad.64: line 4: data after the padding",
        "Code  62 Input past end of file in decode short.64: the data ends inside a group of four",
        "Code  59 Bad record length in decode size.yen: line 3: 2 bytes, =yend says size=3"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::putfiles("out", c.before);
    // Only names in `thisrun` are recorded. A file that is just in `before`, such as old.uue, must
    // stay undecoded.
    for (const std::string& name : c.thisrun) recordresult(rig.sys, "out\\" + name);
    // A group file listed in the output directory is one of the run's own.
    ResultNames names;
    std::string real;
    ASSERT_EQ(rig.host.realpath("out", real), kOk);
    // The run's own files are given by full path, so the entry is built on the host's real path of
    // the output directory. With it the attachment "news.dlu" has to become "news~1.dlu", even
    // though no such file exists there.
    names.own.push_back(real + "/news.dlu");
    std::string outdir = "out", workdir = rig.dosdir();
    decoderesults(rig.sys, outdir, workdir, names);
    rig.sys.files.close(kFileLog);

    // Starting from `before` also checks that the results themselves, and a file like the
    // "photo.jpg" that holds "mine", come through unchanged.
    Files after = c.before;
    after.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(testing::getfiles("out"), after);
    EXPECT_EQ(rig.log(), c.log);
    // One entry is the output directory, the second the log, expected only where something was
    // logged. A stray file beside them would raise the count.
    EXPECT_EQ(testing::listdir().size(), c.log.empty() ? 1u : 2u);
  }
}


// A decoded file that cannot be written whole leaves nothing behind: no
// decoded file, no scratch file; the result stays, and the next one is
// decoded all the same.
TEST(Decode, DiskFullLeavesNoPartialFile) {
  // Over a buffer's length decoded, so that the disk fills in the middle.
  std::vector<std::string> lines{"begin 644 big.bin"};
  // "M" is the length character for 45 bytes, carried by 60 characters, so the 30000 lines decode
  // to 1,350,000 bytes.
  for (int i = 0; i < 30000; ++i) lines.push_back("M" + std::string(60, static_cast<char>('A' + i % 26)));
  lines.push_back("end");
  const std::string big = crlf(lines);
  // A persistent fault also hits the scratch file of small.uue, so neither result is decoded. A
  // single fault spoils big.uue alone, and notes.txt must appear.
  for (bool persistent : {true, false}) {
    SCOPED_TRACE(persistent ? "in the middle" : "at the close");
    testing::Rig rig;
    const Files before{{"big.uue", big}, {"small.uue", kCat}};
    testing::putfiles("out", before);
    for (const char* name : {"big.uue", "small.uue"}) recordresult(rig.sys, std::string("out\\") + name);
    rig.fs.inject({FsCall::kWrite, "zemplaro.dec", 1, persistent, kDiskFull});
    std::string outdir = "out", workdir = rig.dosdir();
    decoderesults(rig.sys, outdir, workdir, ResultNames{});
    rig.sys.files.close(kFileLog);
    Files after = before;
    if (!persistent) after["notes.txt"] = "Cat";
    EXPECT_EQ(testing::getfiles("out"), after);
    const auto log = rig.log();
    // The number of lines differs between the two rounds and is left open. There must be at least
    // one, and each must be the disk full message.
    ASSERT_FALSE(log.empty());
    for (const std::string& l : log) EXPECT_EQ(l, "Code  61 Disk full in decode out " + workdir);
  }
}

TEST(Decode, NoteLineShowsTheResultDecoded) {
  testing::Rig rig;
  testing::RecordingScreen screen;
  Sys sys{Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}};
  testing::armlog(sys, rig.dosdir());
  // old.uue is not recorded, so no note may name it.
  testing::putfiles("out", {{"a.uue", kCat}, {"b.uue", kCat}, {"old.uue", kCat}});
  recordresult(sys, "out\\a.uue");
  recordresult(sys, "out\\b.uue");
  std::string outdir = "out", workdir = rig.dosdir();
  decoderesults(sys, outdir, workdir, ResultNames{});
  // The note line is wiped with 59 blanks before each new text, so that a shorter note leaves no
  // tail of a longer one.
  const std::string blanks = "13,8:" + std::string(59, ' ');
  EXPECT_EQ(screen.writes,
            (std::vector<std::string>{blanks, "13,8:Decoding: a.uue", blanks, "13,8:Decoding: b.uue", "colour 6",
                                      blanks, "13,8:Cleaning up."}));
  // Both results carry "notes.txt", so the second one decoded has to give way to the first.
  EXPECT_EQ(testing::getfiles("out").count("notes~1.txt"), 1u);

  // Nothing of this run to decode: nothing on the screen.
  screen.writes.clear();
  // A new Sys has no results recorded, although the directory still holds those of the first run.
  Sys again{Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}};
  testing::armlog(again, rig.dosdir());
  decoderesults(again, outdir, workdir, ResultNames{});
  EXPECT_EQ(screen.writes, std::vector<std::string>{});
  // Three results and the two decoded files of the first call; the second call added none.
  EXPECT_EQ(testing::getfiles("out").size(), 5u);
}

}  // namespace
}  // namespace zem
