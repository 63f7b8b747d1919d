#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/errortrap.h"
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

struct Presort : ::testing::Test {
  testing::Rig rig;
  std::string name = "a.dlu";

  // Runs the presort as the pass does: under the skip trap.
  void run() {
    setskip(rig.sys);
    dlusort(rig.sys, name);
  }
  std::string result(const std::string& content) {
    writefile("a.dlu", content);
    run();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    return readfile("a.dlu");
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
      // No subject at all: equal empty keys, permuted as the sort does.
      {group({article("1"), article("2"), article("3")}), {"3", "1", "2"}},
      // Parts of a posting come together in part order.
      {group({article("1", {"Subject: pic.jpg (2/2)"}), article("2", {"Subject: other"}),
              article("3", {"Subject: pic.jpg (1/2)"})}),
       {"2", "3", "1"}},
      // The later of two subject lines counts, also in the body.
      {group({article("1", {"Subject: a", "", "Subject: c"}), article("2", {"Subject: b"})}), {"2", "1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(order(result(c.content)), c.order) << c.content;
}

// Article 1 first has the key 'M', then the line under test; article 2 has
// the probe's key. The order tells which key article 1 ended with.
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
        group({article("1", {"Subject: m", c.line}), article("2", {"Subject: " + c.probe})});
    EXPECT_EQ(order(result(content)).front(), c.first) << c.line;
  }
}

// A file of one article with the line under test in it: when the line starts
// an article, the article it starts (key 'A') goes first.
TEST_F(Presort, ArticleLinesMatchedExactly) {
  struct Case {
    std::string line;
    bool starts;
  };
  const Case cases[] = {{"220 x", true}, {"+OK x", true}, {">>> x", true}, {"220", false},
                        {"220x", false}, {"+ok x", false}, {">> x", false}};
  for (const Case& c : cases) {
    Lines out = testing::lines(result(crlf({"220 1", "Subject: b", c.line, "Subject: a"})));
    EXPECT_EQ(out.front() == c.line, c.starts) << c.line;
    EXPECT_EQ(out.size(), 4u);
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

// Line ends are mended in the copy also where a line end, or a CR LF, is
// split across two of the blocks the articles are copied in (1 MB each).
TEST_F(Presort, LineEndsMendedAcrossCopyBlocks) {
  const std::size_t block = 1 << 20;
  const std::string one = "220 1\r\n" + std::string(block - 8, 'p') + "\r\n" + "Subject: b\n";
  const std::string two = "220 2\r\n" + std::string(block - 7, 'q') + "\n" + "Subject: a\r\n" + "x\r\r\n" + "end\r";
  const std::string got = result("pre\n" + one + two);
  const std::string want = crlf({"pre", "220 2", std::string(block - 7, 'q'), "Subject: a", "x\r", "end\r",
                                 "220 1", std::string(block - 8, 'p'), "Subject: b"});
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  EXPECT_TRUE(got == want) << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                           << (diff.first - got.begin());
}

TEST_F(Presort, FileWithoutArticlesStaysAsItWas) {
  const std::string content = "Subject: z\nno article line\r\nlast line";
  EXPECT_EQ(result(content), content);
  EXPECT_EQ(rig.log(), Lines{});
}

TEST_F(Presort, EmptyFileShowsNothing) {
  writefile("a.dlu", "");
  run();
  EXPECT_EQ(readfile("a.dlu"), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row), std::string(80, ' '));
}

TEST_F(Presort, ScreenAndTrapAfterwards) {
  writefile("a.dlu", group({article("1", {"Subject: pic (1/2)"}), article("2")}));
  rig.screen.locate(kPositionField.row, kPositionField.col);
  rig.screen.print("999999999", false);
  run();
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row).substr(kGroupNameField.col - 1), "a.dlu" + std::string(28, ' '));
  for (Field f : {kStatusLine, kSizeField, kPositionField})
    EXPECT_EQ(rig.screen.rowtext(f.row), std::string(80, ' ')) << f.row;
  // The parser armed the ordinary trap; its write into the rewritten copy,
  // which is not open, was counted and created an empty log.
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
  EXPECT_EQ(rig.sys.err.errcount, 1);
  rig.sys.files.close(kFileLog);
  EXPECT_TRUE(exists("zemplaro.err"));
  EXPECT_EQ(rig.log(), Lines{});
  EXPECT_FALSE(rig.sys.files.isopen(1) || rig.sys.files.isopen(2) || rig.sys.files.isopen(3));
}

TEST_F(Presort, ScratchBesideAGroupFileElsewhere) {
  testing::makedir("news");
  writefile("news/b.dlu", group({article("1", {"Subject: b"}), article("2", {"Subject: a"})}));
  writefile("zzzzzzzz.000", "mine");
  testing::makedir("news/zzzzzzzz.000");
  std::string other = "news\\b.dlu";
  setskip(rig.sys);
  dlusort(rig.sys, other);
  EXPECT_EQ(order(readfile("news/b.dlu")), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(listdir("news"), (std::vector<std::string>{"b.dlu", "zzzzzzzz.000"}));
  EXPECT_EQ(readfile("zzzzzzzz.000"), "mine");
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
  std::string input;
  for (int n = 0; n < 150; ++n) {
    const int key = keys[static_cast<std::size_t>(n)];
    Lines a = article(std::to_string(n), {"Subject: K" + std::to_string(1000 + key)});
    for (int l = 0; l < 800; ++l) a.push_back(std::string(60, static_cast<char>('!' + (n * 7 + l) % 90)));
    texts[static_cast<std::size_t>(key)] = crlf(a);
    input += texts[static_cast<std::size_t>(key)];
  }
  std::string expected;
  for (const std::string& t : texts) expected += t;
  ASSERT_GT(input.size(), 5u << 20);
  EXPECT_TRUE(result(input) == expected);
}

TEST_F(Presort, GroupFileThatCannotBeOpenedIsSkippedSilently) {
  EXPECT_THROW(run(), SkipGroup);
  EXPECT_FALSE(exists("zemplaro.err"));
  EXPECT_EQ(listdir(), std::vector<std::string>{});
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row), std::string(80, ' '));
}

// Failures at every stage: the group file stays byte for byte as it was, and
// nothing is left behind or open. Without a subject line the skip trap is in
// force throughout; with one, the failure is logged and the presort goes on.
TEST_F(Presort, FailureLeavesTheGroupFileAsItWas) {
  struct Case {
    const char* what;
    Fault fault;
    bool early;  // before the first subject line
  };
  const Case cases[] = {
      {"scratch directory", {FsCall::kMkdir, "zzzzzzzz", 1, false, 75}, true},
      {"group file opened", {FsCall::kOpen, "a.dlu", 1, false, 70}, true},
      {"group file read", {FsCall::kRead, "a.dlu", 1, false, 57}, true},
      {"group file read to its end", {FsCall::kRead, "a.dlu", 2, false, 57}, false},
      {"group file read in the rewrite", {FsCall::kRead, "a.dlu", 3, false, 57}, false},
      {"group file read for the last article", {FsCall::kRead, "a.dlu", 5, false, 57}, false},
      {"new version created", {FsCall::kOpen, "zzzzzzzz.new", 1, false, 61}, false},
      {"new version written", {FsCall::kWrite, "zzzzzzzz.new", 1, false, 61}, false},
      {"new version closed", {FsCall::kClose, "zzzzzzzz.new", 1, false, 61}, false},
      {"replacement", {FsCall::kReplace, "", 1, false, 75}, false},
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
      bool skipped = false;
      try {
        dlusort(r.sys, n);
      } catch (const SkipGroup&) {
        skipped = true;
      }
      EXPECT_EQ(r.fs.injected(), 1) << c.what;
      const bool logged = subjects && !c.early;
      EXPECT_EQ(skipped, !logged) << c.what;
      EXPECT_EQ(readfile("a.dlu"), content) << c.what;
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.what;
      r.sys.files.close(kFileLog);
      EXPECT_EQ(r.log().size(), logged ? 1u : 0u) << c.what;
      EXPECT_FALSE(r.sys.files.isopen(1) || r.sys.files.isopen(2)) << c.what;
    }
  }
}

}  // namespace
}  // namespace zem
