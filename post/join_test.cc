/*
 * Runs the joins of the three kinds on small directories and checks which sets are joined, under
 * which name, and what stays. The helpers build part files, yEnc posts and set indexes; the table
 * test compares the whole output directory, the log and the screen after each run. The other tests
 * cover a missing output directory, file system faults in the middle of a join, and the exact
 * order of screen writes. The common rule behind them is that parts go only once their joined file
 * is in place.
 */
#include <gtest/gtest.h>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "post/joinparts.h"
#include "tests/posttesting.h"

namespace zem {
namespace {

using testing::crlf;
using testing::Files;

using Proc = bool (*)(Sys&, std::string&, std::string&);

// The join of each kind, under the name it runs by.
bool uucat(Sys& sys, std::string& outdir, std::string& workdir) { return joinparts(sys, outdir, workdir, kKinds[kUuencode]);
}
// Base64 has no begin or end line to look for: without a recorded count, parts that run 01, 02 ...
// without a gap are enough, whatever they hold.
bool cat64(Sys& sys, std::string& outdir, std::string& workdir) { return joinparts(sys, outdir, workdir, kKinds[kBase64]); }
// yEnc parts are judged by their own keyword lines: name, size, total and range must fit together
// before a set is joined.
bool ycat(Sys& sys, std::string& outdir, std::string& workdir) { return joinparts(sys, outdir, workdir, kKinds[kYenc]); }

// A yEnc part of 10 bytes at most: part `n` of `total` (none when 0), its
// range, and the size its "=yend" line gives (no "=yend" line when < 0), of
// the file `name` of `whole` bytes.
std::string ypart(int n, int total, int begin, int end, int size, int whole = 30,
                  const std::string& name = "a b.bin") {
  // With `total` 0 the keyword is left out altogether, which the join reads as "not given" and not
  // as a total of zero.
  const std::string t = total ? " total=" + std::to_string(total) : "";
  // ypart(1, 3, 1, 10, 10) gives "=ybegin part=1 total=3 line=128 size=30 name=a b.bin", "=ypart
  // begin=1 end=10", a data line and "=yend size=10 part=1". The data line is not 10 bytes long,
  // and need not be: the join compares the size on the "=yend" line with the range and does not
  // count the data. The blank in the name checks that the name runs to the end of its line.
  std::vector<std::string> lines = {"=ybegin part=" + std::to_string(n) + t + " line=128 size=" +
                                        std::to_string(whole) + " name=" + name,
                                    "=ypart begin=" + std::to_string(begin) + " end=" + std::to_string(end),
                                    "\xff data " + std::to_string(n)};
  // Leaving the line out makes a part that was cut short, which the join must refuse.
  if (size >= 0) lines.push_back("=yend size=" + std::to_string(size) + " part=" + std::to_string(n));
  return crlf(lines);
}

// The parts of a yEnc post of `total` parts, 10 bytes each, and the file
// they join into.
Files yparts(int total) {
  Files parts;
  // Part n covers bytes 10n-9 to 10n, so part 2 is 11 to 20 and the last part ends exactly at the
  // file size of 10 * total. The number is padded to two digits ("a.y07"), the only form the join
  // takes for a part, so `total` must stay below 100.
  for (int n = 1; n <= total; ++n)
    parts["a.y" + std::string(n < 10 ? "0" : "") + std::to_string(n)] = ypart(n, total, 10 * n - 9, 10 * n, 10, 10 * total);
  return parts;
}
std::string yjoined(int total) {
  std::string whole;
  // Joins in the order `Files` hands out its names, which has to be part order; the padded numbers
  // see to that.
  for (const auto& part : yparts(total)) whole += part.second;
  return whole;
}

// One run of a join: the output directory before and after it, and the errors it logs. The
// directory is compared whole, so a scratch file or listing left behind fails the row.
struct JoinCase {
  const char* what;
  Proc proc;
  Files before;
  Files after;
  std::vector<std::string> log;  // each line up to the working directory
  // Defaulted and placed last so that rows without read-only files can leave it out.
  std::vector<std::string> readonly{};
};

// Only kP1 has a begin line and only kP3 an end line. Rows choose among the three to make a
// UUENCODE set that is framed, lacks its start or lacks its end.
const std::string kP1 = crlf({"begin 644 a.jpg", "M1"});
const std::string kP2 = crlf({"M2", "M3"});
const std::string kP3 = crlf({"M4", "end"});
// The smallest framed set of two parts, and also the content expected of a joined file in many
// rows.
const std::string kWhole = kP1 + kP3;

// The set index before and after a join: one line per set.
std::string sets(std::initializer_list<std::string> lines) {
  // The fields of a line are separated by tabs: "u\t3\ta\tA ()" is a UUENCODE set of 3 parts with
  // base name a and subject key "A ()".
  std::string text = "# zemplaro set index: kind, count, base name, subject key\r\n";
  for (auto& l : lines) text += l + "\r\n";
  return text;
}

TEST(Joins, Table) {
  // In "a part is lent once" the sets p and q both lack part 02 and share key and count with set
  // a. Set p comes first and borrows a.602; q finds it already lent and stays as it is. Set a then
  // has no part left and drops out of the index, so only q remains there. In "recorded count, all
  // there" two copies of kP2 are joined although neither has a begin or end line, because a
  // recorded count replaces the frame check. In "read-only part" the joined file is already in
  // place when the deletion of a.u02 fails, so both are there at the end.
  const JoinCase cases[] = {
      // Sets whose count no subject recorded: complete when the parts run
      // from 01 without a gap, UUENCODE parts only between their begin and
      // end lines.
      {"complete set", uucat, {{"a.u01", kP1}, {"a.u02", kP2}, {"a.u03", kP3}}, {{"a.uue", kP1 + kP2 + kP3}}, {}},
      {"complete set", cat64, {{"a.601", kP1}, {"a.602", kP2}, {"a.603", kP3}}, {{"a.64", kP1 + kP2 + kP3}}, {}},
      {"gap", uucat, {{"a.u01", kP1}, {"a.u02", kP2}, {"a.u04", kP3}},
       {{"a.u01", kP1}, {"a.u02", kP2}, {"a.u04", kP3}}, {}},
      {"gap", cat64, {{"a.601", kP1}, {"a.602", kP2}, {"a.604", kP3}},
       {{"a.601", kP1}, {"a.602", kP2}, {"a.604", kP3}}, {}},
      {"no end line: two parts of three", uucat, {{"a.u01", kP1}, {"a.u02", kP2}},
       {{"a.u01", kP1}, {"a.u02", kP2}}, {}},
      {"no begin line in part 01", uucat, {{"a.u01", kP2}, {"a.u02", kP3}}, {{"a.u01", kP2}, {"a.u02", kP3}}, {}},
      {"a single part between begin and end", uucat, {{"a.u01", kWhole}}, {{"a.uue", kWhole}}, {}},
      {"no part 01", uucat, {{"a.u02", kP2}, {"a.u03", kP3}}, {{"a.u02", kP2}, {"a.u03", kP3}}, {}},
      {"no part 01", cat64, {{"a.602", kP2}, {"a.603", kP3}}, {{"a.602", kP2}, {"a.603", kP3}}, {}},
      // A taken name gives way; what is not a part of the set does not count.
      {"X.uue taken", uucat, {{"a.u01", kP1}, {"a.u02", kP3}, {"a.uue", "old"}},
       {{"a.uue", "old"}, {"a~1.uue", kWhole}}, {}},
      // Taken by the very same bytes (the set downloaded and joined before):
      // no second copy, the parts go all the same.
      {"X.uue holds the same", uucat, {{"a.u01", kP1}, {"a.u02", kP3}, {"a.uue", kWhole}}, {{"a.uue", kWhole}}, {}},
      {"X.64 holds the same", cat64, {{"a.601", kP1}, {"a.602", kP2}, {"a.64", kP1 + kP2}}, {{"a.64", kP1 + kP2}},
       {}},
      {"X.uue holds one byte less", uucat, {{"a.u01", kP1}, {"a.u02", kP3}, {"a.uue", kWhole.substr(1)}},
       {{"a.uue", kWhole.substr(1)}, {"a~1.uue", kWhole}}, {}},
      {"X.uue and X~1.uue taken, the base cut to 8", uucat,
       {{"longname.u01", kP1}, {"longname.u02", kP3}, {"longname.uue", "old"}, {"longna~1.uue", "older"}},
       {{"longname.uue", "old"}, {"longna~1.uue", "older"}, {"longna~2.uue", kWhole}}, {}},
      {"X.u64 and X.uue are no parts", uucat, {{"a.u01", kP1}, {"a.u02", kP3}, {"a.u64", "x"}, {"a.uue", "y"}},
       {{"a.u64", "x"}, {"a.uue", "y"}, {"a~1.uue", kWhole}}, {}},
      {"X.64 taken", cat64, {{"a.601", kP1}, {"a.64", "old"}}, {{"a.64", "old"}, {"a~1.64", kP1}}, {}},
      // X.64 would pass as part 4 by its name's digits.
      {"X.64, X.664 and X~1.64 are no parts", cat64,
       {{"a.601", kP1}, {"a.602", kP2}, {"a.603", kP3}, {"a.64", "o"}, {"a.664", "p"}, {"a~1.64", "q"}},
       {{"a.64", "o"}, {"a.664", "p"}, {"a~1.64", "q"}, {"a~2.64", kP1 + kP2 + kP3}}, {}},
      {"read-only X.64", cat64, {{"a.601", kP1}, {"a.64", "old"}}, {{"a.64", "old"}, {"a~1.64", kP1}}, {},
       {"a.64"}},
      {"several base names, one with blanks", uucat,
       {{"a.u01", kP1}, {"a.u02", kP3}, {"b.u01", "b1"}, {"b.u03", "b3"}, {"my pic.u01", kP1}, {"my pic.u02", kP3}},
       {{"a.uue", kWhole}, {"b.u01", "b1"}, {"b.u03", "b3"}, {"my pic.uue", kWhole}}, {}},
      {"several base names, one with blanks", cat64,
       {{"a.601", kP1}, {"a.602", kP2}, {"my pic.601", kP3}, {"my pic.602", kP1}, {"myp.601", "p"}},
       {{"a.64", kP1 + kP2}, {"my pic.64", kP3 + kP1}, {"myp.64", crlf({"p"})}}, {}},
      {"last line without line end, empty lines", uucat, {{"a.u01", "begin 6\r\n\r\ny"}, {"a.u02", "\r\n\nend  "}},
       {{"a.uue", crlf({"begin 6", "", "y", "", "", "end  "})}}, {}},
      {"empty part", cat64, {{"a.601", ""}, {"a.602", kP2}}, {{"a.64", kP2}}, {}},
      {"each join keeps to its own parts", uucat, {{"a.u01", kP1}, {"a.601", kP2}, {"a.u64", kP3}},
       {{"a.601", kP2}, {"a.u01", kP1}, {"a.u64", kP3}}, {}},
      {"each join keeps to its own parts", cat64, {{"a.601", kP1}, {"a.u01", kP2}, {"a.664", kP3}},
       {{"a.64", kP1}, {"a.664", kP3}, {"a.u01", kP2}}, {}},
      {"yEnc: complete set", ycat, {{"a.y01", ypart(1, 3, 1, 10, 10)}, {"a.y02", ypart(2, 3, 11, 20, 10)},
                                    {"a.y03", ypart(3, 3, 21, 30, 10)}},
       {{"a.yen", ypart(1, 3, 1, 10, 10) + ypart(2, 3, 11, 20, 10) + ypart(3, 3, 21, 30, 10)}}, {}},
      // A yEnc post has no second result of an article: its X.y64 is part 64.
      {"yEnc: a set of 70 parts", ycat, yparts(70), {{"a.yen", yjoined(70)}}, {}},
      {"yEnc: no total=", ycat, {{"a.y01", ypart(1, 0, 1, 10, 10, 15)}, {"a.y02", ypart(2, 0, 11, 15, 5, 15)}},
       {{"a.yen", ypart(1, 0, 1, 10, 10, 15) + ypart(2, 0, 11, 15, 5, 15)}}, {}},
      // The parts must be the whole of one file.
      {"yEnc: no total=, the file's end not reached", ycat,
       {{"a.y01", ypart(1, 0, 1, 10, 10)}, {"a.y02", ypart(2, 0, 11, 20, 10)}},
       {{"a.y01", ypart(1, 0, 1, 10, 10)}, {"a.y02", ypart(2, 0, 11, 20, 10)}}, {}},
      {"yEnc: pieces of two files of one base name", ycat,
       {{"a.y01", ypart(1, 2, 1, 10, 10, 20, "a.part01.rar")}, {"a.y02", ypart(2, 2, 11, 20, 10, 20, "a.part02.rar")}},
       {{"a.y01", ypart(1, 2, 1, 10, 10, 20, "a.part01.rar")}, {"a.y02", ypart(2, 2, 11, 20, 10, 20, "a.part02.rar")}},
       {}},
      {"yEnc: files of other sizes", ycat, {{"a.y01", ypart(1, 2, 1, 10, 10, 20)}, {"a.y02", ypart(2, 2, 11, 20, 10)}},
       {{"a.y01", ypart(1, 2, 1, 10, 10, 20)}, {"a.y02", ypart(2, 2, 11, 20, 10)}}, {}},
      {"yEnc: a part that does not follow the one before", ycat,
       {{"a.y01", ypart(1, 2, 1, 10, 10, 20)}, {"a.y02", ypart(2, 2, 12, 21, 10, 20)}},
       {{"a.y01", ypart(1, 2, 1, 10, 10, 20)}, {"a.y02", ypart(2, 2, 12, 21, 10, 20)}}, {}},
      {"yEnc: a part missing at the end", ycat, {{"a.y01", ypart(1, 3, 1, 10, 10)}, {"a.y02", ypart(2, 3, 11, 20, 10)}},
       {{"a.y01", ypart(1, 3, 1, 10, 10)}, {"a.y02", ypart(2, 3, 11, 20, 10)}}, {}},
      {"yEnc: a gap", ycat, {{"a.y01", ypart(1, 3, 1, 10, 10)}, {"a.y03", ypart(3, 3, 21, 30, 10)}},
       {{"a.y01", ypart(1, 3, 1, 10, 10)}, {"a.y03", ypart(3, 3, 21, 30, 10)}}, {}},
      {"yEnc: a part cut short before =yend", ycat, {{"a.y01", ypart(1, 2, 1, 10, -1)}, {"a.y02", ypart(2, 2, 11, 20, 10)}},
       {{"a.y01", ypart(1, 2, 1, 10, -1)}, {"a.y02", ypart(2, 2, 11, 20, 10)}}, {}},
      {"yEnc: a part shorter than its range", ycat, {{"a.y01", ypart(1, 2, 1, 10, 9)}, {"a.y02", ypart(2, 2, 11, 20, 10)}},
       {{"a.y01", ypart(1, 2, 1, 10, 9)}, {"a.y02", ypart(2, 2, 11, 20, 10)}}, {}},
      {"yEnc: a part under another's number", ycat, {{"a.y01", ypart(1, 2, 1, 10, 10)}, {"a.y02", ypart(1, 2, 1, 10, 10)}},
       {{"a.y01", ypart(1, 2, 1, 10, 10)}, {"a.y02", ypart(1, 2, 1, 10, 10)}}, {}},
      {"yEnc: parts that disagree on the total", ycat,
       {{"a.y01", ypart(1, 2, 1, 10, 10)}, {"a.y02", ypart(2, 3, 11, 20, 10)}},
       {{"a.y01", ypart(1, 2, 1, 10, 10)}, {"a.y02", ypart(2, 3, 11, 20, 10)}}, {}},
      {"yEnc: X.yen taken", ycat, {{"a.y01", ypart(1, 2, 1, 10, 10, 15)}, {"a.y02", ypart(2, 2, 11, 15, 5, 15)}, {"a.yen", "old"}},
       {{"a.yen", "old"}, {"a~1.yen", ypart(1, 2, 1, 10, 10, 15) + ypart(2, 2, 11, 15, 5, 15)}}, {}},
      {"yEnc: each join keeps to its own parts", ycat, {{"a.y01", ypart(1, 1, 1, 10, 10, 10)}, {"a.u01", kP1}},
       {{"a.yen", ypart(1, 1, 1, 10, 10, 10)}, {"a.u01", kP1}}, {}},
      {"read-only part", uucat, {{"a.u01", kP1}, {"a.u02", kP3}}, {{"a.u02", kP3}, {"a.uue", kWhole}},
       {"Code  75 Path/File access error in uucat out"}, {"a.u02"}},
      // Sets the index knows: complete once parts 01 to the count are there,
      // whatever their lines; a joined set leaves the index.
      {"recorded count, parts 1 and 3 of 3", uucat,
       {{"a.u01", kP1}, {"a.u03", kP3}, {"zemplaro.set", sets({"u\t3\ta\tA ()"})}},
       {{"a.u01", kP1}, {"a.u03", kP3}, {"zemplaro.set", sets({"u\t3\ta\tA ()"})}}, {}},
      {"recorded count, parts 1 and 2 of 3", cat64,
       {{"a.601", kP1}, {"a.602", kP2}, {"zemplaro.set", sets({"6\t3\ta\tA ()"})}},
       {{"a.601", kP1}, {"a.602", kP2}, {"zemplaro.set", sets({"6\t3\ta\tA ()"})}}, {}},
      {"recorded count, all there", uucat,
       {{"a.u01", kP2}, {"a.u02", kP2}, {"b.u02", "b"}, {"zemplaro.set", sets({"u\t2\ta\tA ()", "u\t5\tb\tB ()"})}},
       {{"a.uue", kP2 + kP2}, {"b.u02", "b"}, {"zemplaro.set", sets({"u\t5\tb\tB ()"})}}, {}},
      {"recorded count, the last set: the index goes", cat64,
       {{"a.601", kP1}, {"a.602", kP2}, {"a.64", "old"}, {"zemplaro.set", sets({"6\t2\ta\tA ()"})}},
       {{"a.64", "old"}, {"a~1.64", kP1 + kP2}}, {}},
      {"recorded count 2, a third part stays", uucat,
       {{"a.u01", kP1}, {"a.u02", kP3}, {"a.u03", "x"}, {"zemplaro.set", sets({"u\t2\ta\tA ()"})}},
       {{"a.u03", "x"}, {"a.uue", kWhole}}, {}},
      {"a count of the other kind does not count", uucat,
       {{"a.u01", kP1}, {"a.u02", kP3}, {"zemplaro.set", sets({"6\t3\ta\tA ()"})}},
       {{"a.uue", kWhole}, {"zemplaro.set", sets({"6\t3\ta\tA ()"})}}, {}},
      // Parts that came before part 01 took the name of the result before
      // them; the set of the same subject and count takes them in.
      {"parts recorded under another name before part 01", uucat,
       {{"pic.u01", kP1}, {"a.u02", kP2}, {"pic.u03", kP3}, {"a.uue", "a"}, {"b.u02", "b"},
        {"zemplaro.set", sets({"u\t3\ta\tPIC ()", "u\t3\tb\tOTHER ()", "u\t3\tpic\tPIC ()"})}},
       {{"a.uue", "a"}, {"b.u02", "b"}, {"pic.uue", kP1 + kP2 + kP3}, {"zemplaro.set", sets({"u\t3\tb\tOTHER ()"})}},
       {}},
      {"a part is lent once", cat64,
       {{"p.601", kP1}, {"q.601", kP1}, {"a.602", kP2},
        {"zemplaro.set", sets({"6\t2\ta\tK", "6\t2\tp\tK", "6\t2\tq\tK"})}},
       {{"p.64", kP1 + kP2}, {"q.601", kP1}, {"zemplaro.set", sets({"6\t2\tq\tK"})}}, {}},
      {"a set none of whose parts is there leaves the index", uucat,
       {{"a.u01", kWhole}, {"b.u03", "b"}, {"zemplaro.set", sets({"u\t3\tgone\tG ()", "u\t3\tb\tB ()", "6\t2\tz\tZ ()"})}},
       {{"a.uue", kWhole}, {"b.u03", "b"}, {"zemplaro.set", sets({"u\t3\tb\tB ()", "6\t2\tz\tZ ()"})}}, {}},
      {"a damaged index: what reads as a set stands", uucat,
       {{"a.u01", kP1}, {"a.u02", kP3}, {"zemplaro.set", "\xff\x01junk\r\nu\t3\ta\tA ()\r\nu\t3"}},
       {{"a.u01", kP1}, {"a.u02", kP3}, {"zemplaro.set", "\xff\x01junk\r\nu\t3\ta\tA ()\r\nu\t3"}}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::putfiles("out", c.before);
    // The files must exist before they can be made read-only.
    for (auto& name : c.readonly) testing::makereadonly("out/" + name);
    std::string outdir = "out", workdir = rig.dosdir();
    // The return value is not compared here: the output directory exists in every row, and the
    // join returns true then whether or not it joined anything.
    c.proc(rig.sys, outdir, workdir);
    rig.sys.files.close(kFileLog);

    // The index is written anew only when a set leaves it. That is why the damaged index must come
    // back byte for byte, junk and cut-off line included.
    EXPECT_EQ(testing::getfiles("out"), c.after);
    std::vector<std::string> log;
    // The log line ends with the directories the join was called with, and the working directory
    // is known only now.
    for (auto& l : c.log) log.push_back(l + " " + workdir);
    EXPECT_EQ(rig.log(), log);
    std::vector<std::string> here{"out"};
    if (!c.log.empty()) here.push_back("zemplaro.err");
    // The listing is of the current directory, so it also shows that the join changed back and
    // left none of its own files there.
    EXPECT_EQ(testing::listdir(), here);
    // Row 6 carries both the heading and the part name beside it, and both must be blank again.
    EXPECT_EQ(rig.screen.rowtext(6), std::string(80, ' '));
  }
}

// Without the output directory a join touches nothing in the directory
// that is current: its parts stay, no listing is made there.
TEST(Joins, MissingOutputDirectoryDoesNothingElse) {
  for (Proc proc : {uucat, cat64}) {
    testing::Rig rig;
    // a.601 and a.602 are a complete base64 set. A cat64 that went on after the failed change of
    // directory would join them here, and the comparison below would show it.
    const Files here{{"a.u01", kP1}, {"a.u02", kP2}, {"a.601", kP1}, {"a.602", kP2}};
    testing::putfiles(".", here);
    std::string outdir = "out", workdir = rig.dosdir();
    // The join returns as soon as the change of directory fails, before it makes a listing or
    // prints its heading.
    EXPECT_FALSE(proc(rig.sys, outdir, workdir));
    rig.sys.files.close(kFileLog);
    std::string name = proc == uucat ? "uucat" : "cat64";
    // An assertion that stops the test, because the first log line is used by index below.
    ASSERT_EQ(rig.log(), std::vector<std::string>{"Code  76 Path not found in " + name + " out " + workdir});
    Files after = here;
    // The log lies among the parts this time; it must hold that one line and nothing more.
    after["zemplaro.err"] = rig.log()[0] + "\r\n";
    EXPECT_EQ(testing::getfiles("."), after);
    EXPECT_EQ(rig.screen.rowtext(6), std::string(80, ' '));
  }
}

// A failure while the joined file is written, or while a part is read,
// leaves every part as it was and no joined file behind.
TEST(Joins, FailedCopyKeepsEveryPart) {
  // Two parts that together overflow the file buffer, so the joined file is
  // first written to while the second part is copied.
  std::vector<std::string> big;
  // A line is 76 characters and a line end, 78 bytes, so 9000 of them make 702,000 bytes for each
  // large part.
  for (int i = 0; i < 9000; ++i) big.push_back("M" + std::string(75, static_cast<char>('A' + i % 26)));
  const std::string large = crlf(big);
  struct {
    const char* what;
    Proc proc;
    // Write faults name a.uue or a.64 although the copy goes to that name with ".$$$" added; the
    // count of injected faults below shows that they strike all the same.
    Fault fault;
    Files parts;
    std::string log;
  } cases[] = {
      {"disk full in the middle", uucat, {FsCall::kWrite, "a.uue", 1, true, kDiskFull},
       {{"a.u01", kP1 + large}, {"a.u02", large}, {"a.u03", kP3}}, "Code  61 Disk full in uucat out"},
      {"disk full in the middle", cat64, {FsCall::kWrite, "a.64", 1, true, kDiskFull},
       {{"a.601", large}, {"a.602", large}}, "Code  61 Disk full in cat64 out"},
      {"disk full at the close", uucat, {FsCall::kWrite, "a.uue", 1, false, kDiskFull},
       {{"a.u01", kP1}, {"a.u02", kP3}}, "Code  61 Disk full in uucat out"},
      {"part cannot be read", cat64, {FsCall::kRead, "a.602", 1, false, kDeviceIOError},
       {{"a.601", kP1}, {"a.602", kP2}, {"a.603", kP3}}, "Code  57 Device I/O error in cat64 out"},
      {"listing cannot be read", uucat, {FsCall::kRead, "zemplaro.t2", 1, false, kDeviceIOError},
       {{"a.u01", kP1}, {"a.u02", kP3}}, "Code  57 Device I/O error in uucat out"},
      {"part cannot be opened", uucat, {FsCall::kOpen, "a.u02", 1, false, kFileNotFound},
       {{"a.u01", kP1}, {"a.u02", kP2}, {"a.u03", kP3}}, "Code  53 File not found in uucat out"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::putfiles("out", c.parts);
    rig.fs.inject(c.fault);
    std::string outdir = "out", workdir = rig.dosdir();
    c.proc(rig.sys, outdir, workdir);
    rig.sys.files.close(kFileLog);
    // Proves that the fault struck, and only once, so the results below are those of a failed run.
    EXPECT_EQ(rig.fs.injected(), 1);
    // Equality with the starting files covers both halves of the promise: no part is missing or
    // changed, and neither the joined file nor its scratch is left.
    EXPECT_EQ(testing::getfiles("out"), c.parts);
    // Exactly one line: cleaning up after the failure must not log errors of its own.
    EXPECT_EQ(rig.log(), std::vector<std::string>{c.log + " " + workdir});
    EXPECT_EQ(testing::listdir(), (std::vector<std::string>{"out", "zemplaro.err"}));
  }
}

TEST(Joins, ScreenWrites) {
  // The heading is 29 characters long from column 16, so it ends at column 44 and the 12 columns
  // of the part name begin right after it at 45.
  const std::string blanks12(12, ' '), blanks29(29, ' ');
  // An error first blanks its line and then writes its text; this is the blanking.
  const std::string err = "22,1:" + std::string(44, ' ');
  struct {
    Proc proc;
    Files before;
    // Lines that begin with "22,1:Code" are cut before the directories, which the loop below adds.
    // The b parts have no part 01, so they cause no writes.
    std::vector<std::string> writes;
    // The colour still set after the run. The join does not restore it, and a run that finds no
    // part 01 returns before setting it, so 7 stays.
    int colour;
  } cases[] = {
      // Colour 15 only from the UUENCODE join; the failed deletion of the
      // second listing shows where each join clears the part-name field.
      {uucat,
       {{"a.u01", kP1}, {"a.u02", kP3}, {"b.u02", kP3}},
       {"colour 15", "6,16:Concatenating UUENCODE file: ", "6,45:" + blanks12, "6,45:a.u01", "6,45:" + blanks12,
        "6,45:a.u02", "6,45:" + blanks12, err, "22,1:Code  75 Path/File access error in uucat",
        "6,16:" + blanks29},
       15},
      {cat64,
       {{"a.601", kP1}, {"a.602", kP2}, {"b.602", kP3}},
       {"6,16:Concatenating   base64 file: ", "6,45:" + blanks12, "6,45:a.601", "6,45:" + blanks12, "6,45:a.602",
        err, "22,1:Code  75 Path/File access error in cat64", "6,45:" + blanks12, "6,16:" + blanks29},
       7},
      {uucat, {{"a.u02", kP2}, {"a.601", kP1}}, {}, 7},
      {cat64, {{"a.602", kP2}, {"a.u01", kP1}}, {}, 7},
  };
  for (auto& c : cases) {
    testing::Rig rig;
    testing::RecordingScreen screen;
    Sys sys{Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}};
    testing::armlog(sys, rig.dosdir());
    testing::putfiles("out", c.before);
    // In the rows without a part 01 the second listing is never made, so this fault stays unused
    // there.
    rig.fs.inject({FsCall::kRemove, "zemplaro.t2", 1, false, kPathFileAccessError});
    std::string outdir = "out", workdir = rig.dosdir();
    c.proc(sys, outdir, workdir);
    std::string proc = "out " + workdir;
    std::vector<std::string> expected = c.writes;
    // Only the error text names the directories; the blanking of the same screen line must stay as
    // it is.
    for (auto& w : expected)
      if (w.starts_with("22,1:Code")) w += " " + proc;
    EXPECT_EQ(screen.writes, expected);
    EXPECT_EQ(screen.colour(), c.colour);
    // Blanking the heading on row 6 is the last write and leaves the cursor on row 7; a run
    // without writes leaves it on row 1.
    EXPECT_EQ(screen.row(), c.writes.empty() ? 1 : 7);
  }
}

}  // namespace
}  // namespace zem
