#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/errortrap.h"
#include "core/text.h"
#include "presort/presort.h"
#include "screen/fields.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::crlf;
using testing::exists;
using testing::listdir;
using testing::readfile;
using testing::writefile;

using Lines = std::vector<std::string>;

// An article: its article line "220 <id>" and the lines that follow.
Lines article(const std::string& id, const Lines& rest = {}) {
  Lines l{"220 " + id};
  l.insert(l.end(), rest.begin(), rest.end());
  return l;
}

std::string group(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return crlf(all);
}

// The ids of the article lines "220 <id>", in file order.
std::vector<std::string> order(const std::string& content) {
  std::vector<std::string> ids;
  for (const std::string& l : testing::lines(content))
    if (l.starts_with("220 ")) ids.push_back(l.substr(4));
  return ids;
}

// Files left in the working directory besides the group file and the log.
std::vector<std::string> leftovers() {
  std::vector<std::string> names;
  for (const std::string& n : listdir())
    if (n != "a.dlu" && n != "zemplaro.err") names.push_back(n);
  return names;
}

// Every byte of a sorted version, read n bytes at a time.
std::string readall(ByteSource& version, std::size_t n = 1 << 20) {
  std::string all;
  std::string buf(n, '\0');
  for (;;) {
    std::size_t got = 0;
    EXPECT_EQ(version.read(buf.data(), n, got), kOk);
    if (got == 0) break;
    all.append(buf, 0, got);
  }
  EXPECT_EQ(static_cast<long long>(all.size()), version.length());
  return all;
}

struct Presort : ::testing::Test {
  testing::Rig rig;
  std::string name = "a.dlu";
  GroupInput input;

  // Runs the presort as the pass does: under the skip trap.
  void run() {
    setskip(rig.sys);
    input = GroupInput{};
    dlusort(rig.sys, name, input);
  }
  // What the pass reads after the presort: the sorted version, or the group
  // file as it is. The group file itself is never changed, and nothing is
  // left beside it.
  std::string result(const std::string& content, std::size_t chunk = 1 << 20) {
    writefile("a.dlu", content);
    run();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(readfile("a.dlu") == content);
    return input.sorted ? readall(*input.sorted, chunk) : readfile("a.dlu");
  }
};

TEST_F(Presort, OrdersBySubject) {
  struct Case {
    std::string content;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      // Keys 'B', 'A', 'A': one leading "Re: " goes, case does not count.
      {group({article("1", {"Subject: b"}), article("2", {"Subject: Re: a"}), article("3", {"Subject: A"})}),
       {"2", "3", "1"}},
      // No subject at all: equal empty keys keep the file's order.
      {group({article("1"), article("2"), article("3")}), {"1", "2", "3"}},
      // So do equal keys, whatever the sort's partitions do with them.
      {group({article("1", {"Subject: Welcome to the group"}), article("2", {"Subject: b"}),
              article("3", {"Subject: Re: Welcome to the group"}), article("4", {"Subject: welcome to the group"})}),
       {"2", "1", "3", "4"}},
      // Parts of a posting come together in part order.
      {group({article("1", {"Subject: pic.jpg (2/2)"}), article("2", {"Subject: other"}),
              article("3", {"Subject: pic.jpg (1/2)"})}),
       {"2", "3", "1"}},
      // The first of two subject lines counts: a later one in the body is
      // quoted or forwarded text.
      {group({article("1", {"Subject: a", "", "Subject: c"}), article("2", {"Subject: b"})}), {"1", "2"}},
      {group({article("1", {"Subject: b"}), article("2", {"Subject: zzzzzzzzzzzzzzzzzzzz", "Subject: a"}),
              article("3", {"Subject: c", "Subject: "})}),
       {"1", "3", "2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(order(result(c.content)), c.order) << c.content;
}

// Article 1 has the line under test, then the key 'M'; article 2 has the
// probe's key. The order tells which key article 1 took.
TEST_F(Presort, SubjectLinesMatchedExactly) {
  struct Case {
    std::string line;
    std::string probe;
    std::string first;  // id of the article that comes first
  };
  const Case cases[] = {
      {"Subject: a", "b", "1"},           // a subject line: key 'A'
      {"subject: a", "b", "2"},           // not one: key stays 'M'
      {"SUBJECT: a", "b", "2"},
      {"Subject:a", "b", "2"},
      {" Subject: a", "b", "2"},
      {"Subject: RE:x", "RE:Y", "1"},     // no blank: 'RE:X', nothing removed
      {"Subject: Re: Re: x", "S", "1"},   // one 'RE: ' removed: 'RE: X'
  };
  for (const Case& c : cases) {
    std::string content =
        group({article("1", {c.line, "Subject: m"}), article("2", {"Subject: " + c.probe})});
    EXPECT_EQ(order(result(content)).front(), c.first) << c.line;
  }
}

// A file of one article with the line under test in it, after the lines
// `before`: when the line starts an article, the article it starts (key 'A')
// goes first. "+OK " and ">>> " start one only right after a "." line.
TEST_F(Presort, ArticleLinesMatchedExactly) {
  struct Case {
    Lines before;
    std::string line;
    bool starts;
  };
  const Case cases[] = {{{}, "220 7 <a@b> article", true},
                        {{}, "220 0", true},
                        {{}, "220 x", false},
                        {{}, "220 volts", false},
                        {{}, "2200", false},
                        {{}, "220", false},
                        {{}, "+OK x", false},
                        {{}, ">>> from x import y", false},
                        {{"."}, "+OK x", true},
                        {{". "}, ">>> x", true},
                        {{".", "text"}, ">>> x", false},
                        {{".."}, ">>> x", false},
                        {{"."}, "+ok x", false},
                        {{"."}, ">> x", false}};
  for (const Case& c : cases) {
    Lines lines = {"220 1", "Subject: b"};
    lines.insert(lines.end(), c.before.begin(), c.before.end());
    lines.push_back(c.line);
    lines.push_back("Subject: a");
    Lines out = testing::lines(result(crlf(lines)));
    EXPECT_EQ(out.front() == c.line, c.starts) << c.line;
    EXPECT_EQ(out.size(), lines.size());
  }
}

// Inside a yEnc block every line is data, as the pass reads it: no line
// there begins an article or gives the key, up to "=yend" or the article's end.
TEST_F(Presort, YencDataBeginsNoArticle) {
  struct Case {
    Lines block;
    bool starts;  // whether "220 9" after the block starts an article
  };
  const Case cases[] = {
      {{"=ybegin size=9 name=x"}, false},
      {{"=ybegin size=9 name=x", "=yend size=9"}, true},
      {{"=ybegin size=9 name=x", "=yendless"}, false},
      {{"=ybegin size=9 name=x", "..x", "Subject: a", ". "}, true},
      {{"=ybegin size=9"}, true},
      {{"=ybegin size=9 name=x", "=yend", "=ybegin size=9 name=y"}, false},
  };
  for (const Case& c : cases) {
    Lines lines = {"220 1", "Subject: b"};
    lines.insert(lines.end(), c.block.begin(), c.block.end());
    lines.insert(lines.end(), {"220 9", "Subject: a"});
    Lines out = testing::lines(result(crlf(lines)));
    EXPECT_EQ(out.front() == "220 9", c.starts) << c.block.back();
    EXPECT_EQ(out.size(), lines.size());
  }
}

TEST_F(Presort, KeepsLinesAheadOfTheFirstArticleAndEndsEveryLineWithCrLf) {
  std::string content = "From x\nnote\r\n\n220 2\r\nSubject: b\n220 1\nSubject: a\nlast";
  EXPECT_EQ(result(content), crlf({"From x", "note", "", "220 1", "Subject: a", "last", "220 2", "Subject: b"}));
}

// Articles already in order are copied in runs; line ends are mended in
// runs of articles with bare LFs and left alone in runs of CR LF articles.
TEST_F(Presort, FileInOrderKeepsItsOrderAndGetsCrLf) {
  const std::string content =
      "p\r\n220 1\r\nSubject: a\r\n220 2\nSubject: b\n220 3\nSubject: c\n"
      "220 4\r\nSubject: d\r\n220 5\r\nSubject: e\r\n220 6\r\nSubject: f";
  EXPECT_EQ(result(content), crlf({"p", "220 1", "Subject: a", "220 2", "Subject: b", "220 3", "Subject: c", "220 4",
                                   "Subject: d", "220 5", "Subject: e", "220 6", "Subject: f"}));
}

// Line ends are mended also where a line end, or a CR LF, is split across
// two of the blocks the articles are read in (1 MB each), and whatever the
// size of the reads of the sorted version (a CR added may be the last byte
// that fits).
TEST_F(Presort, LineEndsMendedAcrossReadBlocks) {
  const std::size_t block = 1 << 20;
  const std::string one = "220 1\r\n" + std::string(block - 8, 'p') + "\r\n" + "Subject: b\n";
  const std::string two = "220 2\r\n" + std::string(block - 7, 'q') + "\n" + "Subject: a\r\n" + "x\r\r\n" + "end\r";
  const std::string want = crlf({"pre", "220 2", std::string(block - 7, 'q'), "Subject: a", "x\r", "end\r",
                                 "220 1", std::string(block - 8, 'p'), "Subject: b"});
  for (std::size_t chunk : {std::size_t{4095}, block, block + 3}) {
    const std::string got = result("pre\n" + one + two, chunk);
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(got == want) << "reads of " << chunk << ": sizes " << got.size() << " and " << want.size()
                             << ", first difference at " << (diff.first - got.begin());
  }
}

TEST_F(Presort, LineEndsMendedInReadsOfEverySize) {
  const std::string content = "pre\n220 2\nSubject: b\r\n\n220 1\r\nSubject: a\nx\r\r\nend\r";
  const std::string want = crlf({"pre", "220 1", "Subject: a", "x\r", "end\r", "220 2", "Subject: b", ""});
  for (std::size_t chunk = 1; chunk <= 7; ++chunk) EXPECT_EQ(result(content, chunk), want) << chunk;
}

// The position field while the presort scans: the figures it would show
// after every line read, rounded up to 128 and moved in steps of
// kPositionStep, though runs of lines are read in one go.
class PositionRecorder : public ScreenModel {
 public:
  void locate(int row, int col) override {
    at = row == kPositionField.row && col == kPositionField.col;
    ScreenModel::locate(row, col);
  }
  void print(std::string_view text, bool newline) override {
    if (text == "Sorting subjects....") scanning = false;
    if (at && scanning) shown.emplace_back(text);
    ScreenModel::print(text, newline);
  }
  bool at = false;
  bool scanning = true;
  std::vector<std::string> shown;
};

TEST_F(Presort, PositionFieldAsIfEveryLineWereShown) {
  std::mt19937 rng(11);
  std::string content = "ahead\n";
  for (int n = 0; content.size() < (6u << 20); ++n) {
    content += "220 " + std::to_string(n) + (rng() % 2 ? "\r\n" : "\n");
    for (int l = static_cast<int>(rng() % 400); l > 0; --l) {
      const std::size_t len = rng() % 9 == 0 ? 0 : rng() % 120;
      content += std::string(len, static_cast<char>('a' + l % 26)) + (rng() % 5 ? "\r\n" : "\n");
      if (rng() % 50 == 0) content += "Subject: s" + std::to_string(rng() % 100) + "\r\n";
    }
    if (n == 20) content += std::string(300000, 'L') + "\r\n";
  }
  content += "last";
  // The figures line by line.
  std::vector<std::string> want;
  long long shown = -1;
  long long last = -1;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t nl = content.find('\n', at);
    at = nl == std::string::npos ? content.size() : nl + 1;
    const auto pos = static_cast<long long>(at);
    last = blocksbegun(pos);
    if (shown < 0 || last - shown >= kPositionStep) want.push_back(numtext(shown = last));
  }
  if (last != shown) want.push_back(numtext(last));

  writefile("a.dlu", content);
  PositionRecorder screen;
  Sys sys(Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec});
  testing::armlog(sys, rig.dosdir());
  setskip(sys);
  dlusort(sys, name, input);
  ASSERT_TRUE(input.sorted);
  EXPECT_EQ(screen.shown, want);
  EXPECT_EQ(input.sorted->length(), static_cast<long long>(readall(*input.sorted).size()));
}

TEST_F(Presort, FileWithoutArticlesStaysAsItWas) {
  const std::string content = "Subject: z\nno article line\r\nlast line";
  EXPECT_EQ(result(content), content);
  EXPECT_FALSE(input.sorted);
  EXPECT_TRUE(input.opened);
  EXPECT_EQ(rig.log(), Lines{});
}

TEST_F(Presort, EmptyFileShowsNothing) {
  writefile("a.dlu", "");
  run();
  EXPECT_FALSE(input.sorted);
  EXPECT_EQ(readfile("a.dlu"), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row), std::string(80, ' '));
}

TEST_F(Presort, ScreenAndTrapAfterwards) {
  writefile("a.dlu", group({article("1", {"Subject: pic (1/2)"}), article("2")}));
  writefile("zemplaro.err", "an earlier run's\r\n");
  rig.screen.locate(kPositionField.row, kPositionField.col);
  rig.screen.print("999999999", false);
  run();
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row).substr(kGroupNameField.col - 1), "a.dlu" + std::string(28, ' '));
  for (Field f : {kStatusLine, kSizeField, kPositionField})
    EXPECT_EQ(rig.screen.rowtext(f.row), std::string(80, ' ')) << f.row;
  // The ordinary trap is armed after the parser; its write into the
  // rewritten copy, which is not open, was only counted: the earlier log
  // is neither emptied nor written.
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
  EXPECT_EQ(rig.sys.err.errcount, 1);
  EXPECT_FALSE(rig.sys.files.isopen(kFileLog));
  EXPECT_EQ(readfile("zemplaro.err"), "an earlier run's\r\n");
  EXPECT_FALSE(rig.sys.files.isopen(1) || rig.sys.files.isopen(2) || rig.sys.files.isopen(3));
}

void backdate(const std::string& path, long long seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(std::time(nullptr) - seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A presort that keeps its articles in files works in a directory
// "zzzzzzzz.NNN" beside the group file, and a killed run leaves it there. Only those go, and only when
// they hold nothing but their own scratch files and nothing changed in them
// for an hour; nothing else is touched, and no directory is made.
TEST_F(Presort, RemovesScratchDirectoriesThatEarlierRunsLeft) {
  testing::makedir("news");
  writefile("news/b.dlu", group({article("1", {"Subject: b"}), article("2", {"Subject: a"})}));
  struct Case {
    std::string dir;
    std::vector<std::string> files;
    long long age;  // seconds since the last change
    bool removed;
  };
  const Case cases[] = {
      {"zzzzzzzz.000", {}, 7200, true},
      {"zzzzzzzz.001", {"zzzzzzzz.new"}, 7200, true},
      {"zzzzzzzz.999", {"zzzzzzzz.zzz", "1.tmp", "27.tmp"}, 7200, true},
      {"zzzzzzzz.002", {"zzzzzzzz.new"}, 60, false},         // a run may still work in it
      {"zzzzzzzz.003", {"zzzzzzzz.new", "notes.txt"}, 7200, false},
      {"zzzzzzzz.004", {"0.tmp"}, 7200, false},
      {"zzzzzzzz.05", {}, 7200, false},
      {"zzzzzzzz.abc", {}, 7200, false},
      {"yyyyyyyy.000", {}, 7200, false},
  };
  for (const Case& c : cases) {
    testing::makedir("news/" + c.dir);
    for (const std::string& f : c.files) {
      writefile("news/" + c.dir + "/" + f, "x");
      backdate("news/" + c.dir + "/" + f, c.age);
    }
    backdate("news/" + c.dir, c.age);
  }
  // A link to a directory of the program's own name and shape is left alone,
  // and so is what it points at.
  testing::makedir("elsewhere");
  writefile("elsewhere/zzzzzzzz.new", "x");
  backdate("elsewhere/zzzzzzzz.new", 7200);
  ASSERT_EQ(::symlink("../elsewhere", "news/zzzzzzzz.005"), 0);
  backdate("news/zzzzzzzz.005", 7200);

  std::string other = "news\\b.dlu";
  setskip(rig.sys);
  dlusort(rig.sys, other, input);
  ASSERT_TRUE(input.sorted);
  EXPECT_EQ(order(readall(*input.sorted)), (std::vector<std::string>{"2", "1"}));
  std::vector<std::string> kept{"b.dlu", "zzzzzzzz.005"};
  for (const Case& c : cases)
    if (!c.removed) kept.push_back(c.dir);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(listdir("news"), kept);
  EXPECT_EQ(listdir("elsewhere"), std::vector<std::string>{"zzzzzzzz.new"});
  EXPECT_EQ(listdir("news/zzzzzzzz.003"), (std::vector<std::string>{"notes.txt", "zzzzzzzz.new"}));
  EXPECT_EQ(rig.log(), Lines{});
}

TEST_F(Presort, EveryArticleOfALargeFile) {
  std::mt19937 rng(5);
  Lines all;
  std::vector<std::string> keys;
  for (int n = 1; n <= 2500; ++n) {
    std::string key(1, static_cast<char>('A' + rng() % 26));
    key += static_cast<char>('A' + rng() % 26);
    keys.push_back(key);
    Lines a = article(std::to_string(n), {"Subject: " + key, "body " + std::to_string(n)});
    all.insert(all.end(), a.begin(), a.end());
  }
  Lines out = testing::lines(result(crlf(all)));
  ASSERT_EQ(out.size(), all.size());
  std::string previous;
  for (std::size_t k = 0; k < out.size(); k += 3) {
    const std::string id = out[k].substr(4);
    EXPECT_EQ(out[k + 1], "Subject: " + keys[std::stoul(id) - 1]);
    EXPECT_EQ(out[k + 2], "body " + id);
    EXPECT_LE(previous, keys[std::stoul(id) - 1]);
    previous = keys[std::stoul(id) - 1];
  }
}

// Several MB: the scan reads ahead, and the rewrite reads each article
// straight into the new version's buffer and writes it behind.
TEST_F(Presort, LargeArticlesComeOutWholeInSubjectOrder) {
  std::mt19937 rng(9);
  std::vector<int> keys(150);
  for (int i = 0; i < 150; ++i) keys[static_cast<std::size_t>(i)] = i;
  std::shuffle(keys.begin(), keys.end(), rng);
  std::vector<std::string> texts(150);  // by key
  std::string content;
  for (int n = 0; n < 150; ++n) {
    const int key = keys[static_cast<std::size_t>(n)];
    Lines a = article(std::to_string(n), {"Subject: K" + std::to_string(1000 + key)});
    for (int l = 0; l < 800; ++l) a.push_back(std::string(60, static_cast<char>('!' + (n * 7 + l) % 90)));
    texts[static_cast<std::size_t>(key)] = crlf(a);
    content += texts[static_cast<std::size_t>(key)];
  }
  std::string expected;
  for (const std::string& t : texts) expected += t;
  ASSERT_GT(content.size(), 5u << 20);
  EXPECT_TRUE(result(content) == expected);
}

TEST_F(Presort, GroupFileThatCannotBeOpenedIsSkippedSilently) {
  EXPECT_THROW(run(), SkipGroup);
  EXPECT_FALSE(exists("zemplaro.err"));
  EXPECT_EQ(listdir(), std::vector<std::string>{});
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row), std::string(80, ' '));
}

// Failures at every stage: the group file stays byte for byte as it was,
// nothing is open afterwards and no sorted version is handed on. Without a
// subject line the skip trap is in force throughout; with one, the failure
// is logged and the presort goes on.
TEST_F(Presort, FailureLeavesTheGroupFileAsItWas) {
  struct Case {
    const char* what;
    Fault fault;
    bool early;  // before the first subject line
  };
  const Case cases[] = {
      {"group file opened", {FsCall::kOpen, "a.dlu", 1, false, 70}, true},
      {"group file read", {FsCall::kRead, "a.dlu", 1, false, 57}, true},
      {"group file read to its end", {FsCall::kRead, "a.dlu", 2, false, 57}, false},
      {"group file opened for the sorted version", {FsCall::kOpen, "a.dlu", 2, false, 70}, false},
  };
  for (bool subjects : {false, true}) {
    const std::string content =
        subjects ? "pre\n220 2\nSubject: b\nx\n220 1\nSubject: a" : "pre\n220 2\nb\nx\n220 1\na";
    for (const Case& c : cases) {
      testing::Rig r;
      writefile("a.dlu", content);
      r.fs.inject(c.fault);
      setskip(r.sys);
      std::string n = "a.dlu";
      GroupInput in;
      bool skipped = false;
      try {
        dlusort(r.sys, n, in);
      } catch (const SkipGroup&) {
        skipped = true;
      }
      EXPECT_EQ(r.fs.injected(), 1) << c.what;
      const bool logged = subjects && !c.early;
      EXPECT_EQ(skipped, !logged) << c.what;
      EXPECT_FALSE(in.sorted) << c.what;
      EXPECT_EQ(readfile("a.dlu"), content) << c.what;
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
      r.sys.files.close(kFileLog);
      EXPECT_EQ(r.log().size(), logged ? 1u : 0u) << c.what;
      EXPECT_FALSE(r.sys.files.isopen(1) || r.sys.files.isopen(2)) << c.what;
    }
  }
}

// The sorted version is read where the articles lie: a group file that has
// become shorter since the scan fails the read (57) rather than giving less.
TEST_F(Presort, SortedVersionOfAFileCutShortFails) {
  writefile("a.dlu", group({article("1", {"Subject: b"}), article("2", {"Subject: a"})}));
  run();
  ASSERT_TRUE(input.sorted);
  writefile("a.dlu", "220 1\r\n");
  std::string buf(1 << 16, '\0');
  std::size_t got = 0;
  EXPECT_EQ(input.sorted->read(buf.data(), buf.size(), got), kDeviceIOError);
}

}  // namespace
}  // namespace zem
