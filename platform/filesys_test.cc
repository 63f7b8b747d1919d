// The host file system on odd names and odd files: NUL bytes, symbolic
// links, FIFOs and devices, copies of other runs, a second run.
#include "platform/filesys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/doscodes.h"
#include "platform/replace.h"
#include "tests/tempfiles.h"

namespace zem {
namespace {

using testing::exists;
using testing::listdir;
using testing::readfile;
using testing::writefile;

class HostFs : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  HostFileSystem fs;
};

bool islink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct stat statof(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st;
}

// A name cut at its NUL would be another file: "a" here.
TEST_F(HostFs, NameWithNulIsRefusedByEveryCall) {
  writefile("a", "keep");
  writefile("src", "from");
  const std::string nul("a\0b", 3);
  int h = -1;
  std::string target;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"open read", [&] { return fs.open(nul, OpenMode::kRead, h); }},
      {"open write", [&] { return fs.open(nul, OpenMode::kWrite, h); }},
      {"open create", [&] { return fs.open(nul, OpenMode::kCreate, h); }},
      {"open copy", [&] { return fs.open(nul, OpenMode::kCopy, h); }},
      {"remove", [&] { return fs.remove(nul); }},
      {"rename from", [&] { return fs.rename(nul, "x"); }},
      {"rename to", [&] { return fs.rename("src", nul); }},
      {"replace to", [&] { return fs.replace("src", nul); }},
      {"mkdir", [&] { return fs.mkdir(nul); }},
      {"rmdir", [&] { return fs.rmdir(nul); }},
      {"chdir", [&] { return fs.chdir(nul); }},
      {"isfile", [&] { return fs.isfile(nul); }},
      {"writable", [&] { return fs.writable(nul); }},
      {"linktarget", [&] { return fs.linktarget(nul, target); }},
      {"lockdir", [&] { return fs.lockdir(std::string(".\0x", 3)); }},
      {"start a program", [&] { return HostReplacer().replace(nul); }},
  };
  for (auto& [what, call] : calls) EXPECT_EQ(call(), kBadFileName) << what;
  EXPECT_EQ(listdir(), (std::vector<std::string>{"a", "src"}));
  EXPECT_EQ(readfile("a"), "keep");
  EXPECT_EQ(readfile("src"), "from");
}

// Whatever a name holds that is not a regular file is refused at once: a
// FIFO without a writer or reader would block the open or every read.
TEST_F(HostFs, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  testing::makedir("dir");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const char* name : {"fifo", "dir", "sock", "/dev/null", "/dev/zero"}) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kCopy}) {
      int h = -1;
      EXPECT_EQ(fs.open(name, mode, h), kPathFileAccessError) << name << " mode " << static_cast<int>(mode);
    }
  }
  ::close(sock);
  // ... also with a reader at the FIFO's other end, which a write would feed.
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  int h = -1;
  EXPECT_EQ(fs.open("fifo", OpenMode::kWrite, h), kPathFileAccessError);
  ::close(reader);
}

// A file written is never reached through a link at its last name; a link
// to a directory on the way is followed.
TEST_F(HostFs, WritesDoNotFollowALinkAtTheLastName) {
  writefile("victim", "keep");
  testing::makedir("real");
  ASSERT_EQ(::symlink("victim", "tofile"), 0);
  ASSERT_EQ(::symlink("missing", "dangling"), 0);
  ASSERT_EQ(::symlink("real", "todir"), 0);
  for (const char* name : {"tofile", "dangling"}) {
    for (OpenMode mode : {OpenMode::kWrite, OpenMode::kCreate, OpenMode::kCopy}) {
      int h = -1;
      EXPECT_NE(fs.open(name, mode, h), kOk) << name << " mode " << static_cast<int>(mode);
      EXPECT_TRUE(islink(name));
    }
    int h = -1;
    EXPECT_EQ(fs.open(name, OpenMode::kWrite, h), kPathFileAccessError) << name;
  }
  EXPECT_EQ(readfile("victim"), "keep");
  EXPECT_FALSE(exists("missing"));
  int h = -1;
  ASSERT_EQ(fs.open("todir/new.txt", OpenMode::kWrite, h), kOk);
  fs.close(h);
  EXPECT_TRUE(exists("real/new.txt"));
  // Reading follows links, as ever.
  ASSERT_EQ(fs.open("tofile", OpenMode::kRead, h), kOk);
  fs.close(h);
}

// A copy is written under a lock: one that a running program holds is left
// alone, one left by a program that is gone is removed and made anew.
TEST_F(HostFs, CopyIsNewLockedAndPrivate) {
  writefile("stale.$$$", "old run");
  int h = -1;
  ASSERT_EQ(fs.open("stale.$$$", OpenMode::kCopy, h), kOk);
  fs.write(h, "new", 3);
  EXPECT_EQ(statof("stale.$$$").st_mode & 07777, 0600u);
  // While it is open, another program (or another open) finds it held.
  HostFileSystem other;
  int h2 = -1;
  EXPECT_EQ(other.open("stale.$$$", OpenMode::kCopy, h2), kPathFileAccessError);
  fs.close(h);
  EXPECT_EQ(readfile("stale.$$$"), "new");
  // A read-only file of that name is no copy of ours.
  writefile("ro.$$$", "mine");
  testing::makereadonly("ro.$$$");
  EXPECT_EQ(fs.open("ro.$$$", OpenMode::kCopy, h), kPathFileAccessError);
  EXPECT_EQ(readfile("ro.$$$"), "mine");
}

TEST_F(HostFs, ReplacementKeepsModeOwnerAndGroupAndLeavesLinksAlone) {
  writefile("group.txt", "old");
  ASSERT_EQ(::chmod("group.txt", 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("group.txt", 65534, 65534), 0);
  }
  writefile("copy", "new");
  ASSERT_EQ(::chmod("copy", 0600), 0);
  ASSERT_EQ(fs.replace("copy", "group.txt"), kOk);
  struct stat st = statof("group.txt");
  EXPECT_EQ(readfile("group.txt"), "new");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  ASSERT_EQ(::symlink("group.txt", "link.txt"), 0);
  writefile("copy", "newer");
  EXPECT_EQ(fs.replace("copy", "link.txt"), kPathFileAccessError);
  EXPECT_TRUE(islink("link.txt"));
  EXPECT_EQ(readfile("group.txt"), "new");
}

TEST_F(HostFs, LinkTargetFollowsLinksAtTheLastName) {
  testing::makedir("a/b");
  writefile("a/b/real.txt", "x");
  ASSERT_EQ(::symlink("b/real.txt", "a/rel"), 0);       // relative to its own directory
  ASSERT_EQ(::symlink("a/rel", "chain"), 0);
  ASSERT_EQ(::symlink((tmp.path() + "/a/b/real.txt").c_str(), "abs"), 0);
  ASSERT_EQ(::symlink("loop2", "loop1"), 0);
  ASSERT_EQ(::symlink("loop1", "loop2"), 0);
  struct Case {
    const char* path;
    int code;
    std::string target;
  } cases[] = {
      {"a/b/real.txt", kOk, "a/b/real.txt"},
      {"missing", kOk, "missing"},
      {"a/rel", kOk, "a/b/real.txt"},
      {"chain", kOk, "a/b/real.txt"},
      {"abs", kOk, tmp.path() + "/a/b/real.txt"},
      {"loop1", kPathFileAccessError, ""},
  };
  for (auto& c : cases) {
    std::string target;
    EXPECT_EQ(fs.linktarget(c.path, target), c.code) << c.path;
    if (c.code == kOk) {
      EXPECT_EQ(target, c.target) << c.path;
    }
  }
}

TEST_F(HostFs, OneLockOnADirectoryAtATime) {
  EXPECT_EQ(fs.lockdir("."), kOk);
  EXPECT_EQ(fs.lockdir("."), kOk);  // held already by this one
  {
    HostFileSystem second;
    EXPECT_EQ(second.lockdir("."), kFileAlreadyOpen);
    // ... as by another process.
    EXPECT_EQ(std::system("flock -n . true"), 256);
  }
  testing::makedir("other");
  HostFileSystem third;
  EXPECT_EQ(third.lockdir("other"), kOk);
}

TEST_F(HostFs, LockOfTheDirectoryEndsWithTheFileSystem) {
  {
    HostFileSystem first;
    ASSERT_EQ(first.lockdir("."), kOk);
  }
  HostFileSystem second;
  EXPECT_EQ(second.lockdir("."), kOk);
}

// A rename whose old name cannot be removed (an append-only directory) is
// undone: it fails, and only the old name is left.
TEST_F(HostFs, RenameThatCannotRemoveTheOldNameIsUndone) {
  testing::makedir("keep");
  writefile("keep/from.txt", "data");
  if (std::system("chattr +a keep 2>/dev/null") != 0) GTEST_SKIP() << "no chattr here";
  const int r = fs.rename("keep/from.txt", "to.txt");
  std::system("chattr -a keep");
  EXPECT_NE(r, kOk);
  EXPECT_TRUE(exists("keep/from.txt"));
  EXPECT_FALSE(exists("to.txt"));
}

// The flushes succeed on files and directories that are there, and fail as
// a write would where there is nothing to flush.
TEST_F(HostFs, FlushesOfFilesAndDirectories) {
  testing::makedir("d");
  int h = -1;
  ASSERT_EQ(fs.open("d/f.txt", OpenMode::kCreate, h), kOk);
  ASSERT_EQ(fs.write(h, "data", 4), kOk);
  EXPECT_EQ(fs.syncdata(h), kOk);
  EXPECT_EQ(fs.close(h), kOk);
  EXPECT_EQ(fs.syncdata(h), kBadFileNameOrNumber);
  EXPECT_EQ(fs.syncdir("d"), kOk);
  EXPECT_EQ(fs.syncdir(""), kOk);
  EXPECT_EQ(fs.syncall("d"), kOk);
  EXPECT_EQ(fs.syncdir("missing"), kFileNotFound);
  EXPECT_EQ(fs.syncall("d/f.txt"), kPathNotFound);
}

// A rename never takes a name that is there, and leaves no second name.
TEST_F(HostFs, RenameKeepsAnExistingName) {
  writefile("a.txt", "a");
  writefile("b.txt", "b");
  EXPECT_EQ(fs.rename("a.txt", "b.txt"), kFileAlreadyExists);
  EXPECT_EQ(readfile("b.txt"), "b");
  EXPECT_EQ(fs.rename("a.txt", "c.txt"), kOk);
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_EQ(readfile("c.txt"), "a");
}

}  // namespace
}  // namespace zem
