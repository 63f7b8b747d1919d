/*
 * Runs the fix-ups of the base64 and UUENCODE kinds on small directories and checks what they
 * leave behind. The table test lays out one row's files in its own rig, runs one fix-up, then
 * compares the return value, the error log, the whole directory and the heading row of the screen.
 * The second test swaps in a screen that records its writes, so that it sees the order of
 * headings, error lines and renames and not just the end state. Both call the fix-ups through one
 * function pointer type, which lets a row pick its kind.
 */
#include <gtest/gtest.h>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "post/fixups.h"
#include "tests/posttesting.h"

namespace zem {
namespace {

using testing::Files;

using Proc = bool (*)(Sys&, std::string&, std::string&);

// The fix-up of each kind, under the name it runs by.
bool fix664(Sys& sys, std::string& outdir, std::string& workdir) { return fixup(sys, outdir, workdir, kKinds[kBase64]); }
bool fixu64(Sys& sys, std::string& outdir, std::string& workdir) { return fixup(sys, outdir, workdir, kKinds[kUuencode]); }

struct FixCase {
  const char* what;
  Proc proc;
  Files before;
  // Names out of `before`, without a directory: the files are written first and made read-only
  // after that.
  std::vector<std::string> readonly;
  // The complete contents expected of the directory, so a stray file fails the row as well as a
  // wrong name does.
  Files after;
  // Each line up to the working directory, which the test appends.
  std::vector<std::string> log;
  // It doubles as the return value expected of the fix-up; rows that leave it out expect true.
  bool outdir = true;  // false: the output directory does not exist
};

TEST(Fixups, Table) {
  // A read-only a.64 shows how the kinds differ. In fix664 it cannot be moved away (75), so a.664
  // then finds its target name taken (58) and both files stay. In fixu64 the target is a.uue, so
  // the 75 is the one error and the rename still goes through. An X.64 that is empty or holds only
  // header lines is expected to vanish and not to come back as a~1.64. A long base is cut to make
  // room for the suffix: "longname" gives "longna~1".
  const FixCase cases[] = {
      {"nothing to fix", fix664, {{"a.64", "A"}, {"b.u64", "B"}}, {}, {{"a.64", "A"}, {"b.u64", "B"}}, {}},
      {"nothing to fix", fixu64, {{"a.64", "A"}, {"b.664", "B"}}, {}, {{"a.64", "A"}, {"b.664", "B"}}, {}},
      {"X.64 and X.664: X.64 makes room", fix664, {{"a.64", "apple"}, {"a.664", "data"}}, {},
       {{"a.64", "data"}, {"a~1.64", "apple"}}, {}},
      {"the first free name, cut to 8 characters", fix664,
       {{"longname.64", "first"}, {"longname.664", "second"}, {"longna~1.64", "older"}}, {},
       {{"longname.64", "second"}, {"longna~1.64", "older"}, {"longna~2.64", "first"}}, {}},
      {"X.664 alone", fix664, {{"a.664", "data"}}, {}, {{"a.64", "data"}},
       {"Code  53 File not found in fix664 out"}},
      {"several names, blanks inside one", fix664,
       {{"a.664", "1"}, {"my pic.64", "x"}, {"my pic.664", "2"}, {"z.64", "keep"}},
       {},
       {{"a.64", "1"}, {"my pic.64", "2"}, {"my pic~1.64", "x"}, {"z.64", "keep"}},
       {"Code  53 File not found in fix664 out"}},
      {"read-only X.64", fix664, {{"a.64", "apple"}, {"a.664", "data"}}, {"a.64"},
       {{"a.64", "apple"}, {"a.664", "data"}},
       {"Code  75 Path/File access error in fix664 out", "Code  58 File already exists in fix664 out"}},
      {"X.u64 and X.64", fixu64, {{"a.u64", "begin"}, {"a.64", "mime"}}, {},
       {{"a.uue", "begin"}, {"a~1.64", "mime"}}, {}},
      {"X.u64 without X.64", fixu64, {{"a.u64", "begin"}}, {}, {{"a.uue", "begin"}},
       {"Code  53 File not found in fixu64 out"}},
      {"X.uue taken", fixu64, {{"a.u64", "begin"}, {"a.64", "mime"}, {"a.uue", "old"}}, {},
       {{"a.u64", "begin"}, {"a.uue", "old"}, {"a~1.64", "mime"}}, {"Code  58 File already exists in fixu64 out"}},
      {"read-only X.64", fixu64, {{"a.u64", "begin"}, {"a.64", "mime"}}, {"a.64"},
       {{"a.64", "mime"}, {"a.uue", "begin"}}, {"Code  75 Path/File access error in fixu64 out"}},
      // An X.64 that holds only its MIME part's header carries no data.
      {"X.64 holds only header lines", fixu64,
       {{"a.u64", "begin"}, {"a.64", "Content-Disposition: attachment; filename=\"a\"\r\n\r\n"}}, {},
       {{"a.uue", "begin"}}, {}},
      {"header lines folded, in any case; no line end at the end", fixu64,
       {{"a.u64", "begin"}, {"a.64", "content-type: text/plain;\r\n\tname=a\r\n  x=y\r\n\r\nCONTENT-ID: 1"}}, {},
       {{"a.uue", "begin"}}, {}},
      {"empty X.64", fix664, {{"a.64", ""}, {"a.664", "data"}}, {}, {{"a.64", "data"}}, {}},
      {"X.64 with data after its header", fixu64,
       {{"a.u64", "begin"}, {"a.64", "Content-Disposition: inline\r\n\r\nQUJD\r\n"}}, {},
       {{"a.uue", "begin"}, {"a~1.64", "Content-Disposition: inline\r\n\r\nQUJD\r\n"}}, {}},
      {"a blank-led line after the empty line is data", fixu64,
       {{"a.u64", "begin"}, {"a.64", "Content-Type: x\r\n\r\n QUJD\r\n"}}, {},
       {{"a.uue", "begin"}, {"a~1.64", "Content-Type: x\r\n\r\n QUJD\r\n"}}, {}},
      {"part 64 of a multi-part post", fix664, {{"a.601", "1"}, {"a.664", "64"}}, {},
       {{"a.601", "1"}, {"a.64", "64"}}, {"Code  53 File not found in fix664 out"}},
      // The files of the directory that is current are not touched.
      {"missing output directory", fix664, {{"a.64", "apple"}, {"a.664", "data"}}, {},
       {{"a.64", "apple"}, {"a.664", "data"}}, {"Code  76 Path not found in fix664 out"}, false},
      {"missing output directory", fixu64, {{"a.u64", "begin"}, {"a.64", "mime"}}, {},
       {{"a.64", "mime"}, {"a.u64", "begin"}}, {"Code  76 Path not found in fixu64 out"}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    // Without the output directory the files lie in the current one.
    const std::string dir = c.outdir ? "out" : ".";
    testing::putfiles(dir, c.before);
    for (auto& name : c.readonly) testing::makereadonly(dir + "/" + name);
    std::string outdir = "out", workdir = rig.dosdir();
    EXPECT_EQ(c.proc(rig.sys, outdir, workdir), c.outdir);
    // The log is closed here because the checks below read it back from its file.
    rig.sys.files.close(kFileLog);

    std::vector<std::string> log;
    // The working directory belongs to the rig and is not known when the table is written, so it
    // is appended at run time.
    for (auto& l : c.log) log.push_back(l + " " + workdir);
    EXPECT_EQ(rig.log(), log);
    Files after = c.after;
    // Here the files lie in the current directory, where the log is written too. Its lines were
    // compared just above, so its own text is taken as expected.
    if (!c.outdir) after["zemplaro.err"] = testing::readfile("zemplaro.err");
    EXPECT_EQ(testing::getfiles(dir), after);
    // Back in the working directory, with no listing left anywhere.
    if (c.outdir) {
      // The log file exists only when something was logged, so a row without log lines also checks
      // that no such file was made.
      std::vector<std::string> here{"out"};
      if (!c.log.empty()) here.push_back("zemplaro.err");
      EXPECT_EQ(testing::listdir(), here);
    }
    // Row 6 is where the heading goes; it must be blank again, or never written, once the fix-up
    // returns.
    EXPECT_EQ(rig.screen.rowtext(6), std::string(80, ' '));
  }
}

TEST(Fixups, HeadingStaysUntilTheLastNameIsDone) {
  struct {
    Proc proc;
    Files before;
    // Empty when there is nothing to fix: then no screen write at all is expected.
    std::string heading;
    // Renames and removals in the order they must happen: b.64 has to move away before b.664 can
    // take its name.
    std::vector<std::string> calls;
  } cases[] = {
      {fix664, {{"a.664", "1"}, {"b.664", "2"}, {"b.64", "0"}}, "Fixing applefile results...",
       {"rename a.664 a.64", "rename b.64 b~1.64", "rename b.664 b.64"}},
      {fixu64, {{"a.u64", "1"}, {"b.u64", "2"}, {"b.64", "0"}}, "Fixing MIME UUENCODE results...",
       {"rename a.u64 a.uue", "rename b.64 b~1.64", "rename b.u64 b.uue"}},
      {fix664, {}, "", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.heading);
    testing::Rig rig;
    testing::RecordingScreen screen;
    // Shares the rig's file system, keyboard and shell but not its screen, so the rig's own `sys`
    // stays unused in this test.
    Sys sys{Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}};
    testing::armlog(sys, rig.dosdir());
    testing::putfiles("out", c.before);
    std::string outdir = "out", workdir = rig.dosdir();
    c.proc(sys, outdir, workdir);

    std::vector<std::string> expected;
    if (!c.heading.empty()) {
      expected.push_back("6,16:" + c.heading);
      // The missing a.64 shows its error line in between.
      expected.push_back("22,1:" + std::string(44, ' '));
      // The name at the end of the error line is read from the trap after the run, so it need not
      // be spelled out for each kind.
      expected.push_back("22,1:Code  53 File not found in " + sys.err.procname.str());
      // The heading is blanked over its own length, 27 columns for the base64 one, and only after
      // the error line: it stood while both names were handled.
      expected.push_back("6,16:" + std::string(c.heading.size(), ' '));
    }
    EXPECT_EQ(screen.writes, expected);
    // The last write is on row 6 and leaves the cursor on row 7; with nothing written it is still
    // on row 1.
    EXPECT_EQ(screen.row(), c.heading.empty() ? 1 : 7);
    std::vector<std::string> work;
    // Names that begin with "zemplaro." are the program's own listings and log, which would only
    // blur the order of the work on the posts' files.
    for (auto& call : rig.fs.calls())
      if (call.starts_with("remove ") || call.starts_with("rename "))
        if (call.find("zemplaro.") == std::string::npos) work.push_back(call);
    EXPECT_EQ(work, c.calls);
  }
}

}  // namespace
}  // namespace zem
