// Whole runs among odd files: names with NUL bytes, links and FIFOs where the
// program reads or writes, copies left by other runs, a second run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <thread>
#include <string>
#include <vector>

#include "app/zemplaro.h"
#include "platform/doscodes.h"
#include "tests/fakes.h"
#include "tests/testkit.h"
#include "tests/wholerun.h"

namespace zem {
namespace {

using testing::crlf;
using testing::exists;
using testing::listdir;
using testing::readfile;
using testing::writefile;

const std::string kUuPart = "M" + std::string(60, '0');
const std::string kArticle = crlf({"220 1", "Subject: x", "Content-Type: text/plain", "text"});
const std::string kRewritten = crlf({"220 1", "Subject: x", "text"});

bool islink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every file below the working directory with its content ("->" for a link).
std::vector<std::string> tree() {
  std::vector<std::string> all;
  for (auto& e : std::filesystem::recursive_directory_iterator(".")) {
    const std::string p = e.path().string();
    if (e.is_symlink())
      all.push_back(p + " -> " + std::filesystem::read_symlink(e.path()).string());
    else if (e.is_regular_file())
      all.push_back(p + " = " + readfile(p));
    else
      all.push_back(p + "/");
  }
  std::sort(all.begin(), all.end());
  return all;
}

// The working directory as the reader leaves it, with a configuration given
// line by line.
class OddFiles : public ::testing::Test {
 protected:
  void SetUp() override { testing::readerworkdir(); }
  Outcome run(const std::vector<std::string>& cfg, const std::string& tail = "-QV -SORT") {
    return testing::wholerun(rig, cfg, tail);
  }
  bool logged(const std::string& line) {
    auto log = rig.log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  testing::Rig rig;
};

// A configuration padded with NUL bytes: the copy's name would reach the
// host as the group file's, the results' as one file "o".
TEST_F(OddFiles, NamesWithNulBytesOpenNothing) {
  const std::string nul(1, '\0');
  writefile("a.dlu", kArticle);
  Outcome out = run({"out\\", "a.dlu" + std::string(5, '\0')});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(readfile("a.dlu"), kArticle);

  writefile("b.dlu", crlf({"220 1", "begin 644 pic.gif", kUuPart, "end", "."}));
  testing::makedir("o");
  run({"o" + nul + "x\\", "b.dlu"});
  EXPECT_EQ(listdir("o"), std::vector<std::string>{});
  EXPECT_TRUE(logged("Code  64 Bad file name in getname(pic.gif)"));
  EXPECT_EQ(readfile("b.dlu"), crlf({"220 1", "begin 644 pic.gif", kUuPart, "end", "."}));
}

TEST_F(OddFiles, SecondRunInTheDirectoryEndsAtOnceWithStatus4) {
  writefile("a.dlu", kArticle);
  writefile("zemplaro.cfg", crlf({"out\\", "a.dlu"}));
  writefile("zemplaro.err", "earlier log");
  const auto before = tree();
  // The first run, here another process, holds the directory.
  const int held = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Outcome out = zemplaro(rig.platform(), "-QV -SORT");
  EXPECT_EQ(out.status, 4);
  EXPECT_NE(out.message.find("another run"), std::string::npos) << out.message;
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(rig.screen.rowtext(5), std::string(80, ' '));
  ::close(held);
  EXPECT_EQ(zemplaro(rig.platform(), "-QV -SORT").status, 0);
  EXPECT_EQ(readfile("a.dlu"), kRewritten);
}

TEST_F(OddFiles, StaleCopyIsRemovedAndAHeldOneLeftAlone) {
  writefile("a.dlu", kArticle);
  writefile("a.$$$", "left by a run that was killed");
  run({"out\\", "a.dlu"});
  EXPECT_EQ(readfile("a.dlu"), kRewritten);
  EXPECT_FALSE(exists("a.$$$"));

  // A run of another directory still writes this copy.
  writefile("a.dlu", kArticle);
  writefile("a.$$$", "being written");
  const int held = ::open("a.$$$", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  run({"out\\", "a.dlu"});
  ::close(held);
  EXPECT_EQ(readfile("a.dlu"), kArticle);
  EXPECT_EQ(readfile("a.$$$"), "being written");
  EXPECT_TRUE(logged("Code  75 Path/File access error in statusscreen"));
}

TEST_F(OddFiles, ReplacementKeepsModeAndOwner) {
  writefile("a.dlu", kArticle);
  ASSERT_EQ(::chmod("a.dlu", 0600), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("a.dlu", 65534, 65534), 0);
  }
  run({"out\\", "a.dlu"}, "-QV");  // with the presort, which replaces it too
  struct stat st;
  ASSERT_EQ(::stat("a.dlu", &st), 0);
  EXPECT_EQ(readfile("a.dlu"), kRewritten);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST_F(OddFiles, LinkedGroupFileIsRewrittenAtItsTarget) {
  testing::makedir("real");
  writefile("real/b.dlu", kArticle);
  ASSERT_EQ(::symlink("real/b.dlu", "a.dlu"), 0);
  ASSERT_EQ(::symlink("a.dlu", "chain.dlu"), 0);
  for (const char* tail : {"-QV -SORT", "-QV"}) {
    writefile("real/b.dlu", kArticle);
    run({"out\\", "chain.dlu"}, tail);
    EXPECT_TRUE(islink("a.dlu")) << tail;
    EXPECT_TRUE(islink("chain.dlu")) << tail;
    EXPECT_EQ(readfile("real/b.dlu"), kRewritten) << tail;
    EXPECT_EQ(listdir("real"), std::vector<std::string>{"b.dlu"}) << tail;
    EXPECT_FALSE(exists("chain.$$$")) << tail;
    EXPECT_EQ(rig.screen.rowtext(5).substr(47, 9), "chain.dlu") << tail;
  }
}

// Each file the program creates or empties, found as a link to a file of
// the user's (or to a name where none is yet): refused and logged, nothing
// written or created at the other end.
TEST_F(OddFiles, NoFileIsWrittenThroughALink) {
  const std::string joinable = crlf({"220 1", "Subject: pic.gif (1/2)", "begin 644 pic.gif", kUuPart, ".", "220 2",
                                     "Subject: pic.gif (2/2)", kUuPart, "end", "."});
  struct Case {
    const char* link;
    bool dangling;
    std::string group;
    const char* logline;
  } cases[] = {
      // A numbered part takes the place of a file of its name (a result of
      // any other name gives way to it).
      {"out/pic.u01", false, crlf({"220 1", "Subject: pic.gif (1/2)", "begin 644 pic.gif", kUuPart, "end", "."}),
       "Code  75 Path/File access error in getname(pic.gif)"},
      {"a.$$$", false, kArticle, "Code  75 Path/File access error in "},
      {"a.$$$", true, kArticle, "Code  75 Path/File access error in "},
      {"out/zemplaro.tmp", false, kArticle, "Code  75 Path/File access error in fix664 out C:"},
      {"out/zemplaro.t2", true, joinable, "Code  75 Path/File access error in uucat out C:"},
      // The joined file is written under a scratch name and never renamed onto a taken name.
      {"out/pic.uue", true, joinable, "Code  58 File already exists in uucat out C:"},
  };
  for (auto& c : cases) {
    std::filesystem::remove_all("out");
    testing::makedir("out");
    writefile("victim", "the user's own");
    writefile("a.dlu", c.group);
    const std::string target = rig.tmp.path() + (c.dangling ? "/nowhere" : "/victim");
    ASSERT_EQ(::symlink(target.c_str(), c.link), 0);
    Outcome out = run({"out\\", "a.dlu"}, "-QV");
    EXPECT_EQ(out.status, 1) << c.link;  // the refusal was logged
    EXPECT_EQ(readfile("victim"), "the user's own") << c.link;
    EXPECT_FALSE(exists("nowhere")) << c.link;
    auto log = rig.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return l.starts_with(c.logline); }))
        << c.link << ": " << ::testing::PrintToString(log);
    std::filesystem::remove(c.link);
  }
}

// These two are written when nothing can be logged any more (after the
// reset) or at all: the run ends with the message.
TEST_F(OddFiles, ChainFileAndErrorLogAreNotWrittenThroughALink) {
  for (const char* link : {"reader/qv.chn", "zemplaro.err"}) {
    writefile("victim", "the user's own");
    writefile("a.dlu", crlf({"220 1", "begin 644 x", kUuPart, "end", "."}));
    testing::makereadonly("a.dlu");  // a failure to log: the group file cannot be replaced
    std::filesystem::remove("zemplaro.err");
    ASSERT_EQ(::symlink((rig.tmp.path() + "/victim").c_str(), link), 0);
    Outcome out = run({"out\\", "a.dlu"}, "-SORT");
    EXPECT_EQ(out.status, 3) << link;
    EXPECT_NE(out.message.find("Path/File access error"), std::string::npos) << out.message;
    EXPECT_EQ(readfile("victim"), "the user's own") << link;
    std::filesystem::remove(link);
    ::chmod("a.dlu", 0644);
  }
}

TEST_F(OddFiles, OutputDirectoryThatIsALinkStillWorks) {
  testing::makedir("elsewhere");
  std::filesystem::remove("out");
  ASSERT_EQ(::symlink("elsewhere", "out"), 0);
  writefile("a.dlu", crlf({"220 1", "begin 644 pic.gif", kUuPart, "end", "."}));
  run({"out\\", "a.dlu"});
  EXPECT_EQ(readfile("elsewhere/pic.uue"), crlf({"begin 644 pic.gif", kUuPart, "end"}));
}

// A FIFO blocks an open for reading until a writer comes, and each read
// after; a device is endless. Neither is opened: logged, and the run goes on.
TEST_F(OddFiles, FifosAndDevicesAreRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo("fifo.dlu", 0600), 0);
  writefile("b.dlu", kArticle);
  run({"out\\", "fifo.dlu", "/dev/zero", "b.dlu"});
  EXPECT_EQ(readfile("b.dlu"), kRewritten);
  const auto log = rig.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Code  75 Path/File access error in statusscreen"), 2);

  // Where a numbered part is to go (a result of any other name gives way).
  ASSERT_EQ(::mkfifo("out/pic.u01", 0600), 0);
  const std::string part = crlf({"220 1", "Subject: pic.gif (1/2)", "begin 644 pic.gif", kUuPart, "end", "."});
  writefile("c.dlu", part);
  run({"out\\", "c.dlu"});
  EXPECT_TRUE(logged("Code  75 Path/File access error in getname(pic.gif)"));
  EXPECT_EQ(readfile("c.dlu"), part);
}

// Lines of some MB, each spanning several read buffers: each goes whole
// where its head goes, and what a procedure writes after it comes after it.
TEST_F(OddFiles, LongLinesGoWholeWhereTheirHeadGoes) {
  const std::string zeros(3 << 20, '\0');                       // a zero-filled stretch after a crash
  const std::string subject = "Subject: pic.gif (1/2) " + std::string(2 << 20, 's');
  const std::string dropped = "Content-Type: " + std::string(2 << 20, 'x');
  const std::string uudata = "M" + std::string(2 << 20, 'u');
  writefile("a.dlu", crlf({"220 1", zeros, subject, "begin 644 pic.gif", kUuPart, uudata, kUuPart, "end", dropped,
                          "tail"}));
  run({"out\\", "a.dlu"});
  EXPECT_EQ(rig.log(), std::vector<std::string>{});
  // The part, and the index of its set.
  ASSERT_EQ(listdir("out"), (std::vector<std::string>{"pic.u01", "zemplaro.set"}));
  const std::string copy = readfile("a.dlu");
  // The subject line whole, then the rewritten subject the parser adds.
  const std::string head = crlf({"220 1", zeros, subject});
  ASSERT_GT(copy.size(), head.size());
  EXPECT_TRUE(copy.compare(0, head.size(), head) == 0);
  EXPECT_TRUE(copy.compare(head.size(), 16, "SUBJECT: PIC.GIF") == 0) << copy.substr(head.size(), 40);
  EXPECT_EQ(copy.find(dropped.substr(0, 100)), std::string::npos);
  EXPECT_TRUE(copy.ends_with("\r\ntail\r\n"));
  EXPECT_TRUE(readfile("out/" + listdir("out")[0]) == crlf({"begin 644 pic.gif", kUuPart, uudata, kUuPart, "end"}));
}

// A file system whose reads of one file run out of memory on the
// program's own thread.
class OutOfMemoryFs : public FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  int open(const std::string& path, OpenMode mode, int& handle) override {
    int r = FaultyFileSystem::open(path, mode, handle);
    if (r == kOk && path == failing) failhandle = handle;
    return r;
  }
  int close(int handle) override {
    if (handle == failhandle) failhandle = -1;
    return FaultyFileSystem::close(handle);
  }
  int read(int handle, char* buf, std::size_t n, std::size_t& got) override {
    if (handle == failhandle && std::this_thread::get_id() == main) throw std::bad_alloc();
    return FaultyFileSystem::read(handle, buf, n, got);
  }
  std::string failing;
  int failhandle = -1;
  std::thread::id main = std::this_thread::get_id();
};

TEST_F(OddFiles, MemoryThatRunsOutKeepsTheGroupFileAndTheRunGoesOn) {
  OutOfMemoryFs fs(rig.host);
  fs.failing = "a.dlu";
  writefile("a.dlu", kArticle);
  writefile("b.dlu", kArticle);
  writefile("zemplaro.cfg", crlf({"out\\", "a.dlu", "b.dlu"}));
  for (const char* tail : {"-QV -SORT", "-QV"}) {
    writefile("a.dlu", kArticle);
    writefile("b.dlu", kArticle);
    Outcome out = zemplaro(Platform{fs, rig.screen, rig.kbd, rig.shell, rig.exec}, tail);
    std::filesystem::current_path(rig.tmp.path());
    EXPECT_EQ(out.status, 1) << tail << out.message;  // the failure was logged
    EXPECT_EQ(readfile("a.dlu"), kArticle) << tail;
    EXPECT_FALSE(exists("a.$$$")) << tail;
    EXPECT_EQ(readfile("b.dlu"), kRewritten) << tail;
    ASSERT_FALSE(rig.log().empty()) << tail;
    EXPECT_TRUE(rig.log()[0].starts_with("Code  7 Out of memory in ")) << rig.log()[0];
  }
}

}  // namespace
}  // namespace zem
