// Whole runs in a temporary directory, with the virtual screen and keyboard:
// those that look at the screen, the keyboard, the reader's start or faults.
// Runs that only turn one working directory into another are cases of
// tests/cases (cases_test.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "app/zemplaro.h"
#include "platform/doscodes.h"
#include "tests/testkit.h"
#include "tests/wholerun.h"

namespace zem {
namespace {

using testing::crlf;
using testing::exists;
using testing::lines;
using testing::makereadonly;
using testing::readfile;
using testing::writefile;

// A working directory as the reader leaves it: zemplaro.cfg naming the
// output directory "out\" and the given group files, zemplaro.rbo naming
// the reader's directory "reader", a two-line zemplaro.chn.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::readerworkdir(); }
  Outcome run(const std::vector<std::string>& groups, const std::string& tail = "") {
    std::vector<std::string> cfg{"out\\"};
    cfg.insert(cfg.end(), groups.begin(), groups.end());
    return testing::wholerun(rig, cfg, tail);
  }
  std::vector<std::string> log() { return rig.log(); }

  testing::Rig rig;
};

const std::string kUuPart = "M" + std::string(60, '0');

TEST_F(RunTest, EmptyGroupFileGivesAnEmptyCopy) {
  writefile("a.dlu", "");
  Outcome out = run({"a.dlu"}, "-QV");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(readfile("a.dlu"), "");
  EXPECT_FALSE(exists("a.$$$"));
  EXPECT_EQ(rig.screen.rowtext(7).substr(34, 3), " 0 ");
  EXPECT_EQ(rig.screen.rowtext(8).substr(34, 3), " 0 ");
  EXPECT_FALSE(exists("zemplaro.err"));
}

// The results of a group file are on the disk before the copy takes its
// place, whatever their kind.
TEST_F(RunTest, ResultsAreFlushedBeforeTheGroupFileIsReplaced) {
  const struct {
    const char* kind;
    std::vector<std::string> block;
  } kinds[] = {
      {"yEnc", {"=ybegin line=128 size=3 name=a.bin", "abc", "=yend size=3"}},
      {"UUENCODE", {"begin 644 a.bin", kUuPart, "end"}},
  };
  for (auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    std::vector<std::string> lines{"220 1", "Subject: x", ""};
    lines.insert(lines.end(), k.block.begin(), k.block.end());
    lines.push_back(".");
    writefile("a.dlu", crlf(lines));
    const std::size_t before = rig.fs.calls().size();
    EXPECT_EQ(run({"a.dlu"}, "-QV").status, 0);
    const std::vector<std::string> calls(rig.fs.calls().begin() + static_cast<std::ptrdiff_t>(before),
                                         rig.fs.calls().end());
    const auto replaced = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.starts_with("replace ") && c.ends_with("a.dlu");
    });
    ASSERT_NE(replaced, calls.end());
    EXPECT_NE(std::find_if(calls.begin(), replaced, [](const std::string& c) { return c.starts_with("syncall "); }),
              replaced);
  }
}

TEST_F(RunTest, CountsStartAgainInEachGroupFile) {
  std::string group = crlf({"220 1", "Subject: x", "begin 644 ", kUuPart, "end", "."});
  writefile("a.dlu", group);
  writefile("b.dlu", group + crlf({"220 2", "begin 644 .x", kUuPart, "end", "."}));
  run({"a.dlu", "b.dlu"}, "-QV -SORT");
  EXPECT_TRUE(exists("out/UNK_1.uue"));
  EXPECT_TRUE(exists("out/UNK_2.uue"));
  // The box shows the second group file's own counts.
  EXPECT_EQ(rig.screen.rowtext(9).substr(34, 3), " 2 ");
  EXPECT_EQ(rig.screen.rowtext(12).substr(34, 15), " 2  UNK_2.uue  ");
  EXPECT_EQ(rig.screen.rowtext(5).substr(47, 5), "b.dlu");
}

TEST_F(RunTest, QvWithEveryPostProcessingOptionEndsAfterCurrdir) {
  writefile("out/x.664", "a\r\n");
  writefile("out/y.u01", "b\r\n");
  Outcome out = run({}, "-QV -FIX664 -FIXU64 -CATUUE -CAT64");
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(exists("out/x.664"));
  EXPECT_TRUE(exists("out/y.u01"));
  EXPECT_FALSE(exists("reader/qv.chn"));
  EXPECT_TRUE(rig.exec.started.empty());
  EXPECT_EQ(rig.kbd.waits(), 0);
  EXPECT_FALSE(exists("zemplaro.tmp"));
}

TEST_F(RunTest, ReturnToTheReader) {
  writefile("zemplaro.chn", crlf({"one", "two", "three"}));
  writefile("reader/qv.chn", crlf({"older", "chain", "file"}));
  writefile("a.dlu", crlf({"220 1", "Subject: pic (1/2)", "begin 644 pic.gif", kUuPart, ".", "220 2",
                           "Subject: pic (2/2)", kUuPart, "end", "."}));
  rig.kbd.press();
  Outcome out = run({"a.dlu"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(readfile("reader/qv.chn"), crlf({"one", "two"}));
  ASSERT_EQ(rig.exec.started.size(), 1u);
  EXPECT_EQ(rig.exec.started[0], "reader.exe");
  EXPECT_EQ(rig.exec.dirs[0], rig.tmp.path() + "/reader");
  EXPECT_EQ(rig.kbd.taken(), 1);
  EXPECT_EQ(readfile("out/pic.uue"), crlf({"begin 644 pic.gif", kUuPart, kUuPart, "end"}));
  // The last screen: the message alone, in the closing box's colour.
  std::string msg = "Returning to Quovanda...";
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const Cell& cell = rig.screen.cell(r, c);
      bool inmsg = r == 1 && c <= static_cast<int>(msg.size());
      EXPECT_EQ(cell.ch, inmsg ? static_cast<unsigned char>(msg[c - 1]) : ' ') << r << "," << c;
      if (inmsg) {
        EXPECT_EQ(cell.fg, 10) << c;
      }
    }
}

TEST_F(RunTest, NoGroupFileListedStillWrapsUp) {
  writefile("out/z.u01", crlf({"begin 644 z", "end"}));
  Outcome out = run({});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(readfile("out/z.uue"), crlf({"begin 644 z", "end"}));
  EXPECT_EQ(rig.exec.started.size(), 1u);
  EXPECT_EQ(rig.kbd.waits(), 1);
}

TEST_F(RunTest, ReaderThatCannotBeStartedIsReported) {
  struct Case {
    const char* missing;
    const char* named;
  } cases[] = {{"zemplaro.rbo", "zemplaro.rbo"}, {"zemplaro.chn", "zemplaro.chn"}};
  for (auto& c : cases) {
    SetUp();
    std::remove(c.missing);
    Outcome out = run({});
    EXPECT_NE(out.status, 0) << c.missing;
    EXPECT_NE(out.message.find(c.named), std::string::npos) << out.message;
  }
  // A reader directory whose name holds an escape sequence is named
  // harmlessly.
  SetUp();
  writefile("zemplaro.rbo", crlf({"\x1b]0;owned\x07" "dir"}));
  Outcome esc = run({});
  EXPECT_NE(esc.status, 0);
  EXPECT_EQ(esc.message.find('\x1b'), std::string::npos) << esc.message;
  EXPECT_NE(esc.message.find("\\x1b]0;owned\\x07dir"), std::string::npos) << esc.message;
  // A chain file of one line: qv.chn cannot be completed.
  SetUp();
  writefile("zemplaro.chn", crlf({"only"}));
  Outcome out = run({});
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.message.find("Input past end of file"), std::string::npos) << out.message;
}

// A screen that fails as the program never should: with an exception of
// the C++ library, when a given text is written.
class ThrowingScreen : public ScreenModel {
 public:
  explicit ThrowingScreen(std::string at, bool badalloc) : at_(std::move(at)), badalloc_(badalloc) {}
  void print(std::string_view text, bool newline) override {
    if (text.find(at_) != std::string_view::npos) {
      if (badalloc_) throw std::bad_alloc();
      throw std::runtime_error("screen gone");
    }
    ScreenModel::print(text, newline);
  }
  void release() override { ++releases; }
  int releases = 0;

 private:
  std::string at_;
  bool badalloc_;
};

TEST_F(RunTest, AnExceptionOfTheProgramItselfEndsTheRunAndHandsTheTerminalBack) {
  const std::string group = crlf({"220 1", "Subject: pic", "begin 644 pic.gif", kUuPart, "end", "."});
  for (bool badalloc : {false, true}) {
    SCOPED_TRACE(badalloc ? "bad_alloc" : "runtime_error");
    SetUp();
    writefile("a.dlu", group);
    writefile("zemplaro.cfg", crlf({"out\\", "a.dlu"}));
    // "Cleaning up." is written while the copy is still being made.
    ThrowingScreen screen("Cleaning up.", badalloc);
    Outcome out = zemplaro(Platform{rig.fs, screen, rig.kbd, rig.shell, rig.exec}, "-QV");
    EXPECT_EQ(out.status, kInternalFailure);
    EXPECT_NE(out.message.find("internal failure"), std::string::npos) << out.message;
    EXPECT_NE(out.message.find(badalloc ? "bad_alloc" : "screen gone"), std::string::npos) << out.message;
    EXPECT_EQ(out.message.find("(in "), std::string::npos) << out.message;
    EXPECT_EQ(screen.releases, 1);
    EXPECT_EQ(readfile("a.dlu"), group);
    EXPECT_FALSE(exists("a.$$$"));
    // What was written is on the disk: the result is complete.
    EXPECT_EQ(readfile("out/pic.uue"), crlf({"begin 644 pic.gif", kUuPart, "end"}));
    std::remove("a.dlu");
    std::remove("out/pic.uue");
  }
}

TEST_F(RunTest, AFailureThatCannotBeLoggedRemovesTheIncompleteCopy) {
  // The log's name is taken by a directory, and the result cannot be opened.
  const std::string group = crlf({"220 1", "Subject: pic", "begin 644 pic.gif", kUuPart, "end", "."});
  testing::makedir("zemplaro.err");
  std::filesystem::remove("out");
  writefile("a.dlu", group);
  Outcome out = run({"a.dlu"}, "-QV -SORT");
  EXPECT_EQ(out.status, 3);
  EXPECT_NE(out.message.find("zemplaro.err"), std::string::npos) << out.message;
  EXPECT_EQ(out.message.find("(in "), std::string::npos) << out.message;
  EXPECT_EQ(out.message.find("C:\\"), std::string::npos) << out.message;
  EXPECT_EQ(readfile("a.dlu"), group);
  EXPECT_FALSE(exists("a.$$$"));
}

TEST_F(RunTest, AReadOnlyGroupFilesCopyStaysAfterALaterEndOfTheRun) {
  // The complete copy beside a read-only group file is no scratch: an end
  // that cannot be logged, later in the run, leaves it.
  const std::string group = crlf({"220 1", "Subject: hello", "text", "."});
  writefile("a.dlu", group);
  makereadonly("a.dlu");
  writefile("b.dlu", crlf({"220 1", "Subject: pic", "begin 644 pic.gif", kUuPart, "end", "."}));
  std::filesystem::remove("out");
  // The failure to replace a.dlu is logged; the next one, in b.dlu, cannot be.
  rig.fs.inject(Fault{FsCall::kWrite, "zemplaro.err", 2, true, kDiskFull});
  Outcome out = run({"a.dlu", "b.dlu"}, "-QV -SORT");
  EXPECT_EQ(out.status, 3) << out.message;
  EXPECT_TRUE(exists("a.$$$"));
  EXPECT_FALSE(exists("b.$$$"));
}

TEST_F(RunTest, GroupFileIsKeptWhenTheCopyOrAResultCannotBeWritten) {
  // Many short lines fill the copy's buffer several times: from the second
  // buffer on the copy is written behind, and the failure shows later.
  std::vector<std::string> lines{"220 1", "Subject: hello"};
  for (int i = 0; i < 60000; ++i) lines.push_back("line " + std::to_string(i) + std::string(50, 'x'));
  lines.push_back(".");
  lines.push_back("220 2");
  lines.push_back("Subject: again");
  lines.push_back(".");
  const std::string attached =
      crlf({"220 1", "Subject: x", "begin 644 pic", kUuPart, "end", ".", "220 2", "begin 644 next", kUuPart, "end", "."});
  struct {
    const char* what;
    std::string group;
    Fault fault;
    const char* options;
  } cases[] = {
      {"a line larger than the buffer", crlf({"220 1", "Subject: hello", std::string(3 << 20, 't'), "."}),
       {FsCall::kWrite, "a.$$$", 1, true, kDiskFull}, "-QV -SORT"},
      {"the copy written behind", crlf(lines), {FsCall::kWrite, "a.$$$", 2, true, kDiskFull}, "-QV -SORT"},
      {"the copy written behind, read through the presort", crlf(lines), {FsCall::kWrite, "a.$$$", 2, true, kDiskFull},
       "-QV"},
      // Result files are written and closed behind: the failure shows at the
      // next close of their number.
      {"a result file written", attached, {FsCall::kWrite, "pic.uue", 1, false, kDiskFull}, "-QV -SORT"},
      {"a result file closed", attached, {FsCall::kClose, "pic.uue", 1, false, kDiskFull}, "-QV -SORT"},
      {"the last result file of the group file", crlf({"220 1", "begin 644 pic", kUuPart, "end", "."}),
       {FsCall::kWrite, "pic.uue", 1, false, kDiskFull}, "-QV -SORT"},
      {"a result the group file ends in", crlf({"220 1", "begin 644 pic", kUuPart, kUuPart}),
       {FsCall::kWrite, "pic.uue", 1, false, kDiskFull}, "-QV -SORT"},
      // Data that cannot be flushed may never reach the disk: as lost as a failed write.
      {"the flush of the copy", attached, {FsCall::kSync, "a.$$$", 1, false, kDiskFull}, "-QV -SORT"},
      {"the flush of the results", attached, {FsCall::kSync, "out", 1, false, kDiskFull}, "-QV -SORT"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    writefile("a.dlu", c.group);
    std::filesystem::remove_all("out");
    testing::makedir("out");
    rig.fs.clear();
    rig.fs.inject(c.fault);
    const int before = rig.fs.injected();
    Outcome out = run({"a.dlu"}, c.options);
    EXPECT_EQ(out.status, 1);  // a failure was logged
    EXPECT_TRUE(readfile("a.dlu") == c.group);
    EXPECT_FALSE(exists("a.$$$"));
    auto l = log();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].substr(0, 18), "Code  61 Disk full");
    EXPECT_GT(rig.fs.injected(), before);
  }
}

TEST_F(RunTest, GroupFileIsKeptWhenItCannotBeReadToItsEnd) {
  // The first read ends right behind a line, so the failing second read is
  // met by the end-of-file test.
  std::string group = crlf({std::string((1 << 20) - 2, 't'), "more", "."});
  writefile("a.dlu", group);
  rig.fs.inject({FsCall::kRead, "a.dlu", 2, false, kDeviceIOError});
  run({"a.dlu"}, "-QV -SORT");
  EXPECT_EQ(readfile("a.dlu"), group);
  EXPECT_FALSE(exists("a.$$$"));
  EXPECT_EQ(rig.fs.injected(), 1);
  auto l = log();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0].substr(0, 26), "Code  57 Device I/O error ");
}

TEST_F(RunTest, ReadOnlyGroupFileIsNotReplaced) {
  writefile("a.dlu", crlf({"220 1", "Content-Type: x", "."}));
  testing::makereadonly("a.dlu");
  run({"a.dlu"}, "-QV -SORT");
  EXPECT_EQ(readfile("a.dlu"), crlf({"220 1", "Content-Type: x", "."}));
  EXPECT_EQ(readfile("a.$$$"), crlf({"220 1", "."}));
  auto l = log();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].substr(0, 31), "Code  75 Path/File access error");
  EXPECT_EQ(l[1].substr(0, 28), "Code  58 File already exists");
}

// Another program that writes the group file while the run reads it: once,
// at the nth read (sequential, or positioned) of it, it appends an article,
// or puts a new file in its place.
class Meddler : public HostFileSystem {
 public:
  enum Kind { kRead, kReadAt };
  Meddler(Kind kind, int nth, bool replace) : kind_(kind), nth_(nth), replace_(replace) {}
  int open(const std::string& path, OpenMode mode, int& handle) override {
    const int r = HostFileSystem::open(path, mode, handle);
    if (r == kOk && mode == OpenMode::kRead && path == "a.dlu") handles_.push_back(handle);
    return r;
  }
  int read(int handle, char* buf, std::size_t n, std::size_t& got) override {
    if (kind_ == kRead) meddle(handle);
    return HostFileSystem::read(handle, buf, n, got);
  }
  int readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) override {
    if (kind_ == kReadAt) meddle(handle);
    return HostFileSystem::readat(handle, offset, buf, n, got);
  }
  bool done = false;

 private:
  void meddle(int handle) {
    if (done || std::find(handles_.begin(), handles_.end(), handle) == handles_.end() || --nth_ > 0) return;
    done = true;
    if (replace_) {
      writefile("a.new", crlf({"220 7", "Subject: new"}));
      std::filesystem::rename("a.new", "a.dlu");
    } else {
      std::ofstream("a.dlu", std::ios::app | std::ios::binary) << "220 9\r\nSubject: late\r\n";
    }
  }
  Kind kind_;
  int nth_;
  bool replace_;
  std::vector<int> handles_;
};

// The group file is replaced only if it is still the file that was read: the
// copy goes, and what the other program left stays, with the failure logged.
TEST_F(RunTest, GroupFileChangedMeanwhileIsNotReplaced) {
  const std::string group =
      crlf({"220 2", "Subject: b", "text", ".", "220 1", "Subject: a (1/1)", "begin 644 pic", kUuPart, "end", "."});
  struct Case {
    const char* what;
    Meddler::Kind kind;
    bool replace;
    const char* options;
    bool read;  // the pass still reads it (the change comes later)
  } cases[] = {
      {"appended while the pass reads it", Meddler::kRead, false, "-QV -SORT", true},
      {"replaced while the pass reads it", Meddler::kRead, true, "-QV -SORT", true},
      {"appended while the pass reads the sorted version", Meddler::kReadAt, false, "-QV", true},
      {"replaced while the pass reads the sorted version", Meddler::kReadAt, true, "-QV", true},
      // The articles are no longer where the presort found them.
      {"appended while the presort scans it", Meddler::kRead, false, "-QV", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writefile("a.dlu", group);
    std::filesystem::remove("zemplaro.err");
    std::filesystem::remove("out/pic.uue");
    Meddler meddler(c.kind, 1, c.replace);
    writefile("zemplaro.cfg", crlf({"out\\", "a.dlu"}));
    Outcome out = zemplaro(Platform{meddler, rig.screen, rig.kbd, rig.shell, rig.exec}, c.options);
    std::filesystem::current_path(rig.tmp.path());
    EXPECT_EQ(out.status, 1);  // the refused replacement was logged
    EXPECT_TRUE(meddler.done);
    const std::string now = readfile("a.dlu");
    EXPECT_TRUE(c.replace ? now == crlf({"220 7", "Subject: new"}) : now == group + crlf({"220 9", "Subject: late"}));
    EXPECT_FALSE(exists("a.$$$"));
    EXPECT_EQ(exists("out/pic.uue"), c.read);
    auto l = log();
    EXPECT_EQ(l.size(), 1u);
    EXPECT_EQ(l.empty() ? "" : l[0].substr(0, 26), "Code  57 Device I/O error ");
  }
}

// No result takes the place of a result of an earlier group file, or of one
// of the run's own files.
TEST_F(RunTest, ResultsOfTheSameNameAreAllKept) {
  const std::string article = crlf({"220 1", "begin 644 ", kUuPart, "end", "."});
  writefile("a.dlu", article);
  writefile("b.dlu", crlf({"220 1", "begin 644 ", kUuPart, kUuPart, "end", "."}));
  Outcome out = run({"a.dlu", "b.dlu"}, "-QV -SORT");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(testing::listdir("out"), (std::vector<std::string>{"UNK_1.uue", "UNK_1~1.uue"}));

  // With the working directory as the output directory, a result named like
  // a listed group file gives way to it.
  writefile("c.uue", crlf({"220 1", "text", "."}));
  writefile("d.dlu", crlf({"220 1", "begin 644 c.txt", kUuPart, "end", "."}));
  writefile("zemplaro.cfg", crlf({".\\", "d.dlu", "c.uue"}));
  EXPECT_EQ(zemplaro(rig.platform(), "-QV -SORT").status, 0);
  EXPECT_EQ(readfile("c.uue"), crlf({"220 1", "text", "."}));
  EXPECT_EQ(readfile("c~1.uue"), crlf({"begin 644 c.txt", kUuPart, "end"}));
}

// The rewritten copy never takes the name of a listed group file.
TEST_F(RunTest, TheCopyIsNeverAGroupFile) {
  const std::string g = crlf({"220 1", "g", "Content-Type: x", "."});
  const std::string h = crlf({"220 1", "h", "Content-Type: x", "."});
  writefile("g.$$$", g);
  writefile("h.dlu", h);
  writefile("h.$$$", g);
  Outcome out = run({"g.$$$", "h.dlu", "h.$$$"}, "-QV -SORT");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(readfile("g.$$$"), crlf({"220 1", "g", "."}));
  EXPECT_EQ(readfile("h.dlu"), crlf({"220 1", "h", "."}));
  EXPECT_EQ(readfile("h.$$$"), crlf({"220 1", "g", "."}));
  EXPECT_FALSE(exists("g.$$$.$$$"));
  EXPECT_FALSE(exists("h.$$$.$$$"));
}

TEST_F(RunTest, ConfigurationSlips) {
  // No configuration: the files of the working directory are not touched.
  for (const char* f : {"a.u01", "a.u02", "b.64", "b.u64"}) writefile(f, crlf({f}));
  Outcome out = zemplaro(rig.platform(), "-QV");
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.message.find("zemplaro.cfg"), std::string::npos) << out.message;
  EXPECT_EQ(out.message.find('\n'), std::string::npos);
  for (const char* f : {"a.u01", "a.u02", "b.64", "b.u64"}) EXPECT_EQ(readfile(f), crlf({f})) << f;
  EXPECT_EQ(log().at(0), "Code  53 File not found in currdir");

  // An output directory without its final separator gets one: results land
  // in it, and the wrap-up joins them there.
  std::filesystem::remove("zemplaro.err");
  writefile("a.dlu", crlf({"220 1", "Subject: pic (1/2)", "begin 644 pic.gif", kUuPart, ".", "220 2",
                           "Subject: pic (2/2)", kUuPart, "end", "."}));
  writefile("zemplaro.cfg", crlf({"out", "a.dlu"}));
  out = zemplaro(rig.platform(), "-QV -SORT");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(testing::listdir("out"), std::vector<std::string>{"pic.uue"});
  EXPECT_FALSE(exists("outpic.u01"));
}

// A run that does not return to the reader tells by its status whether a
// failure was logged.
TEST_F(RunTest, ExitStatusSaysWhetherAFailureWasLogged) {
  struct {
    const char* what;
    std::string group;
    const char* options;
    int status;
    bool readonly = false;  // the group file, which cannot then be replaced
  } cases[] = {
      {"nothing failed", crlf({"220 1", "text", "."}), "-QV", 0},
      // The presort's subject parser cannot write its line: counted, not logged.
      {"the presort's hidden failure", crlf({"220 1", "Subject: pic (1/2)", ".", "220 2", "Subject: a", "."}), "-QV",
       0},
      {"a logged failure", crlf({"220 1", "begin 644 x.bin", kUuPart, "end", "."}), "-QV -SORT", 1, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("zemplaro.err");
    writefile("a.dlu", c.group);
    if (c.readonly) testing::makereadonly("a.dlu");
    EXPECT_EQ(run({"a.dlu"}, c.options).status, c.status);
    EXPECT_EQ(log().empty(), c.status == 0);
  }
}

TEST_F(RunTest, AnEmptyReaderDirectoryEndsTheRunUnwritten) {
  writefile("zemplaro.rbo", crlf({""}));
  Outcome out = run({});
  EXPECT_EQ(out.status, 3);
  EXPECT_NE(out.message.find("zemplaro.rbo"), std::string::npos) << out.message;
  EXPECT_TRUE(rig.exec.started.empty());
  EXPECT_FALSE(exists("reader/qv.chn"));
  EXPECT_FALSE(exists("qv.chn"));
  EXPECT_FALSE(exists("/qv.chn"));  // "\\qv.chn": the root directory
}

}  // namespace
// A group file whose last article was cut short by the download (it ends
// while a result of it is open, without its "." line) keeps that article as
// it stands, bytes and line ends and all, at its end, and no result of it is
// left; once the rest of it has come, the next run cuts it out whole.
TEST_F(RunTest, AnArticleCutShortAtTheEndIsKeptUntilItIsWhole) {
  const std::string first = crlf({"220 1 <1@x> article", "Subject: b", "", "text", "."});
  // Sorted first, but stays last; an attachment of it already whole goes too.
  const std::string cuthead = "220 2 <2@x> article\r\nSubject: a\r\n\r\nbegin 644 one.txt\r\n" + kUuPart + "\r\nend\r\n" +
                              "begin 644 pic.jpg\n" + kUuPart + "\r\nM00";
  const std::string rest = "0" + std::string(57, '0') + "\r\n`\r\nend\r\n.\r\n";
  for (const char* tail : {"-QV", "-QV -SORT"}) {
    SCOPED_TRACE(tail);
    writefile("a.dlu", first + cuthead);
    Outcome out = run({"a.dlu"}, tail);
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(readfile("a.dlu"), first + cuthead);
    EXPECT_EQ(testing::listdir("out"), std::vector<std::string>{});
    EXPECT_FALSE(exists("zemplaro.err"));
    // The download goes on where it broke off.
    writefile("a.dlu", first + cuthead + rest);
    out = run({"a.dlu"}, tail);
    EXPECT_EQ(out.status, 0) << out.message;
    EXPECT_EQ(testing::listdir("out"), (std::vector<std::string>{"one.uue", "pic.uue"}));
    EXPECT_EQ(readfile("out/pic.uue"), crlf({"begin 644 pic.jpg", kUuPart, "M" + std::string(60, '0'), "`", "end"}));
    EXPECT_EQ(readfile("a.dlu").find("begin"), std::string::npos);
    std::filesystem::remove_all("out");
    testing::makedir("out");
  }
  // Cut short in an attachment of several buffers, sorted first: the copy is
  // cut back on the disk, not only in its buffer, and goes on after it.
  std::string big = "220 3 <3@x> article\r\nSubject: a\r\n\r\nbegin 644 big.bin\r\n";
  for (int i = 0; i < 60000; ++i) big += kUuPart + "\r\n";
  for (const char* tail : {"-QV", "-QV -SORT"}) {
    SCOPED_TRACE(tail);
    writefile("a.dlu", first + big);
    EXPECT_EQ(run({"a.dlu"}, tail).status, 0);
    EXPECT_TRUE(readfile("a.dlu") == first + big);
    EXPECT_EQ(testing::listdir("out"), std::vector<std::string>{});
  }
  // Sorted first, with an article after it whose notice is still held when
  // the sorted version ends (no "." line either): the notice comes first.
  const std::string noend = crlf({"220 5 <5@x> article", "Subject: b", "", "begin 644 b.txt", kUuPart, "end"});
  writefile("a.dlu", noend + cuthead);
  EXPECT_EQ(run({"a.dlu"}, "-QV").status, 0);
  EXPECT_EQ(readfile("a.dlu"), crlf({"220 5 <5@x> article", "Subject: b", "", " ", " ",
                                     "UUENCODE content written to: out\\b.uue by ZEMPLARO.", " ", " "}) +
                                   cuthead);
  std::filesystem::remove("out/b.uue");
  // A numbered part of it leaves the part of that name from an earlier run
  // as it was.
  writefile("out/pic.u01", "an earlier run's part");
  const std::string part = "220 4 <4@x> article\r\nSubject: pic.jpg (1/2)\r\n\r\nbegin 644 pic.jpg\r\n" + kUuPart + "\r\n";
  writefile("a.dlu", first + part);
  EXPECT_EQ(run({"a.dlu"}, "-QV").status, 0);
  EXPECT_EQ(readfile("a.dlu"), first + part);
  // (The set it announced is recorded, for its later parts.)
  EXPECT_EQ(testing::listdir("out"), (std::vector<std::string>{"pic.u01", "zemplaro.set"}));
  EXPECT_EQ(readfile("out/pic.u01"), "an earlier run's part");
}

}  // namespace zem
