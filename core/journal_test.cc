// What the start-up does with the journal a run cut short left: each entry
// finished or undone by what the files show, nothing that holds the only
// copy of data removed, a journal that is not whole or not this directory's
// not obeyed.
#include "core/journal.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tempfiles.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using Files = std::map<std::string, std::string>;

// The journal's paths are absolute host paths, so the test needs the directory's real one, with
// symbolic links resolved. Gives an empty string when realpath fails.
std::string here() {
  char buf[PATH_MAX];
  return ::realpath(".", buf) ? buf : "";
}

// "dev<TAB>ino" of a file, and with its length and time of change.
std::string idof(const std::string& path, bool whole = false) {
  // Zeroed first, since the result of stat is not looked at: a file that is not there gives
  // "0<TAB>0" instead of random bytes.
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The fields stand in the order a P line wants them: dev, ino, size, sec, nsec. The short form
  // fits the two identity fields of a C or K line.
  std::string id = std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino);
  if (whole)
    id += "\t" + std::to_string(st.st_size) + "\t" + std::to_string(st.st_mtim.tv_sec) + "\t" +
          std::to_string(st.st_mtim.tv_nsec);
  return id;
}

// Takes a snapshot of the working directory and of "out" as path and content, to be compared whole
// with a case's `after`: a file too many fails the test just as a missing one does.
Files files() {
  Files all;
  for (const std::string& dir : {std::string("."), std::string("out")})
    for (const std::string& n : testing::listdir(dir)) {
      // Files of the working directory are keyed without "./", the way the cases write them.
      const std::string p = dir == "." ? n : dir + "/" + n;
      struct stat st {};
      // The directory "out" is no regular file and drops out here. The error log is left out
      // because the test counts its records separately. The journal is not left out, so one that
      // recovery failed to remove shows up as a difference.
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && n != "zemplaro.err") all[p] = testing::readfile(p);
    }
  return all;
}

// The first case also lists out/c.uue, which was never created: undoing a pass has to cope with a
// result that is not there.
TEST(Journal, AnEarlierRunsStepsAreFinishedOrUndone) {
  struct Case {
    const char* what;
    Files before;
    // The journal's lines after its first; "@" stands for the working
    // directory's real path, "{id x}" and "{whole x}" for a file's identity.
    std::vector<std::string> lines;
    // Everything that may be left in both directories, the error log aside.
    Files after;
    // Whether recovery is to log exactly one record; otherwise it must log none.
    bool logged = false;
  } cases[] = {
      {"a pass cut short: its results go, the group file holds them all",
       {{"g.dlu", "articles"}, {"g.$$$", "half"}, {"out/a.uue", "half a"}, {"out/zr000001.$$$", "new"},
        {"out/b.u01", "old part"}},
       {"P\t1\t@/g.dlu\t{whole g.dlu}\t@/g.$$$", "R\t1\t@/out/a.uue", "S\t1\t@/out/zr000001.$$$\t@/out/b.u01",
        "R\t1\t@/out/c.uue"},
       {{"g.dlu", "articles"}, {"out/b.u01", "old part"}}},
      {"a pass whose copy took the group file's place: a result still under its scratch name takes its own",
       {{"g.dlu", "rewritten"}, {"out/a.uue", "a"}, {"out/zr000001.$$$", "new"}, {"out/b.u01", "old part"}},
       {"P\t1\t@/g.dlu\t1\t2\t3\t4\t5\t@/g.$$$", "R\t1\t@/out/a.uue", "S\t1\t@/out/zr000001.$$$\t@/out/b.u01",
        "C\t1\t{id g.dlu}"},
       {{"g.dlu", "rewritten"}, {"out/a.uue", "a"}, {"out/b.u01", "new"}}},
      {"a group file another program changed since: everything stays",
       {{"g.dlu", "articles and more"}, {"g.$$$", "half"}, {"out/a.uue", "a"}},
       {"P\t1\t@/g.dlu\t{id g.dlu}\t8\t1\t0\t@/g.$$$", "R\t1\t@/out/a.uue"},
       {{"g.dlu", "articles and more"}, {"g.$$$", "half"}, {"out/a.uue", "a"}}},
      {"a join cut short before its file was whole: the parts stay",
       {{"out/x.u01", "1"}, {"out/x.u02", "2"}, {"out/x.uue.$$$", "1"}},
       {"J\t2\t@/out/x.uue.$$$\t@/out/x.uue"},
       {{"out/x.u01", "1"}, {"out/x.u02", "2"}}},
      {"a join whose file took its name: the parts go",
       {{"out/x.u02", "2"}, {"out/x.uue", "12"}},
       {"J\t2\t@/out/x.uue.$$$\t@/out/x.uue", "K\t2\t@/out/x.uue.$$$\t{id out/x.uue}\t@/out/x.uue\t@/out/x.u01\t@/out/x.u02"},
       {{"out/x.uue", "12"}}},
      {"a join whose whole file had no name yet: it takes it, the parts go",
       {{"out/x.u01", "1"}, {"out/x.u02", "2"}, {"out/x.uue.$$$", "12"}},
       {"J\t2\t@/out/x.uue.$$$\t@/out/x.uue",
        "K\t2\t@/out/x.uue.$$$\t{id out/x.uue.$$$}\t@/out/x.uue\t@/out/x.u01\t@/out/x.u02"},
       {{"out/x.uue", "12"}}},
      {"parts beside another file of the joined name stay",
       {{"out/x.u01", "1"}, {"out/x.uue", "someone's"}},
       {"K\t2\t@/out/x.uue.$$$\t1\t2\t@/out/x.uue\t@/out/x.u01"},
       {{"out/x.u01", "1"}, {"out/x.uue", "someone's"}}},
      {"a fix-up whose X.64 made room: completed",
       {{"out/d.664", "data"}, {"out/d~1.64", "apple"}},
       {"F\t3\t@/out/d.664\t@/out/d.64\t@/out/d.64"},
       {{"out/d.64", "data"}, {"out/d~1.64", "apple"}}},
      {"a fix-up not begun: left to the wrap-up",
       {{"out/d.u64", "uu"}, {"out/d.64", "header"}},
       {"F\t3\t@/out/d.u64\t@/out/d.uue\t@/out/d.64"},
       {{"out/d.u64", "uu"}, {"out/d.64", "header"}}},
      {"complete entries are left alone, and the listings an earlier run left go",
       {{"g.dlu", "articles"}, {"out/a.uue", "a"}, {"out/zemplaro.t2", "x.u01\r\n"}},
       {"P\t1\t@/g.dlu\t{whole g.dlu}\t@/g.$$$", "R\t1\t@/out/a.uue", "E\t1", "R\t1\t@/out/torn"},
       {{"g.dlu", "articles"}, {"out/a.uue", "a"}}},
      {"a damaged journal is not obeyed",
       {{"g.dlu", "articles"}, {"out/a.uue", "a"}},
       {"P\t1\t@/g.dlu\t{whole g.dlu}\t@/g.$$$", "R\t1\t@/out/a.uue", "Z\t1", ""},
       {{"g.dlu", "articles"}, {"out/a.uue", "a"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Rig rig;
    testing::makedir("out");
    // The files must exist before the journal's text is built, because the "{id x}" and "{whole
    // x}" references are filled in from the files on disk.
    for (const auto& [p, content] : c.before) testing::writefile(p, content);
    const std::string root = here();
    // The first line has to name this very directory, or recovery would take the journal for
    // another directory's and not act on it.
    std::string text = "zemplaro journal 1\t" + root + "\n";
    for (std::string line : c.lines) {
      // Each search starts again at the front of the line, so the loop ends only because the path
      // put in holds no "@" itself.
      for (std::size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, root);
      // "{whole g.dlu}" becomes five fields and "{id g.dlu}" two. The case of the changed group
      // file uses the short form and adds "8<TAB>1<TAB>0" by hand: the file is the same one, but
      // its 17 bytes do not match the recorded size of 8.
      for (std::size_t at; (at = line.find('{')) != std::string::npos;) {
        const std::size_t end = line.find('}', at);
        const std::string ref = line.substr(at + 1, end - at - 1);
        const bool whole = ref.starts_with("whole ");
        line.replace(at, end - at + 1, idof(ref.substr(ref.find(' ') + 1), whole));
      }
      text += line + "\n";
    }
    // It has no line end, and every case carries it, those that expect an empty log too. A torn
    // last line must therefore not count as damage, whereas the complete line "Z<TAB>1" of the
    // last case does.
    text += "R\t1\t" + root + "/out/torn";  // a line cut short by the kill
    testing::writefile("out/zemplaro.jnl", text);
    recoverjournal(rig.sys, "out\\");
    // Closed before the log is read back below, so that whatever was written to it is in the file.
    rig.sys.files.close(kFileLog);
    // No case lists zemplaro.jnl in `after`, so this also checks that the journal is gone, even
    // the damaged one.
    EXPECT_EQ(files(), c.after);
    EXPECT_EQ(rig.log().size(), c.logged ? 1u : 0u);
  }
}

// Another working directory's journal in a shared output directory is
// neither obeyed nor removed; this run keeps none of its own.
TEST(Journal, AnotherDirectorysJournalStays) {
  testing::Rig rig;
  testing::makedir("out");
  testing::writefile("out/a.uue", "a");
  // The R line names a file that really exists here, so a recovery that obeyed it could do visible
  // harm; only the first line tells that the journal is foreign.
  const std::string foreign = "zemplaro journal 1\t/elsewhere\nR\t1\t" + here() + "/out/a.uue\n";
  testing::writefile("out/zemplaro.jnl", foreign);
  recoverjournal(rig.sys, "out\\");
  // With the foreign journal left in place this run has none of its own, so the note must be
  // refused. It is tried before the file is compared, which shows that the attempt added nothing
  // to it.
  EXPECT_FALSE(journalnote(rig.sys, 'E', journalentry(rig.sys), {}));
  rig.sys.files.close(kFileLog);
  EXPECT_EQ(testing::readfile("out/zemplaro.jnl"), foreign);
  EXPECT_TRUE(testing::exists("out/a.uue"));
  // Stops the test here when the count is wrong, since the next line reads the first record.
  ASSERT_EQ(rig.log().size(), 1u);
  // Only the first 28 characters are compared, up to and including "in"; the rest of the message
  // is left open.
  EXPECT_EQ(rig.log()[0].substr(0, 28), "Code  57 Device I/O error in");
}

}  // namespace
}  // namespace zem
