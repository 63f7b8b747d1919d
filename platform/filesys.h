// The host file system as the program sees it: a handful of calls on host
// paths, each returning 0 or a DOS failure code. The DOS view (file numbers,
// lines, drive letters) is built on top of this in dosfiles.h.
//
// HostFileSystem is the real one; the tests' fault-injecting one is in
// tests/fakes.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/releaser.h"

namespace zem {

// kRead: an existing file, for reading.
// kWrite: for writing; creates the file or empties it.
// kCreate: for writing; only creates it (58 when the name is taken).
// kCopy: for writing, a scratch copy that is to take another file's place:
//   created new and held (flock) for as long as it is open, so that another
//   program sees that it is being written. A file of that name that no
//   running program holds is a stale copy of an earlier run and is removed
//   first; one still held is refused (75).
enum class OpenMode { kRead, kWrite, kCreate, kCopy };

// What tells a file from another, and from itself once it was changed: its
// device and inode, its length, and the time it was last written. A zero
// device and inode mean that the file system does not tell them.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long mtimesec = 0;
  long long mtimensec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An entry of a directory as it stands there: a symbolic link is a link,
// whatever it points at.
struct DirEntry {
  enum Kind { kFile, kDirectory, kOther };
  std::string name;
  Kind kind = kOther;
  long long mtimesec = 0;  // when it was last changed
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Every call that takes a path refuses one that holds a NUL byte (64).
  // Only regular files are opened (a FIFO, device, socket or directory
  // gives 75, at once). A file opened for writing is never reached through
  // a symbolic link at its last name (75); a link to a directory on the way
  // is followed. An existing read-only file is not emptied (75).
  virtual int open(const std::string& path, OpenMode mode, int& handle) = 0;
  virtual int read(int handle, char* buf, std::size_t n, std::size_t& got) = 0;
  // Reads up to n bytes at `offset` without moving the read position; got 0
  // at the end of the file.
  virtual int readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) = 0;
  virtual int write(int handle, const char* buf, std::size_t n) = 0;
  // Cuts a file open for writing to its first `length` bytes; what is
  // written next goes at its new end. A file system that cannot gives 73.
  virtual int truncate(int /*handle*/, long long /*length*/) { return 73; }
  // Starts writing out to the disk what was written to the file so far,
  // without waiting for it. Only a hint: a file that is to replace another
  // is then not written out all at once when it takes the other's place.
  virtual void startwriteout(int /*handle*/) {}
  // Flushes: what was written is on stable storage when they return 0, so
  // that a power cut after them cannot lose it. A flush that fails means
  // that data written may be lost: it fails as a write does.
  // The data of an open file (and what is needed to read it back).
  virtual int syncdata(int /*handle*/) { return 0; }
  // The names in a directory: files created, renamed into or removed from it.
  virtual int syncdir(const std::string& /*dir*/) { return 0; }
  // Everything written to the file system that holds `dir`: one call for
  // many files, where a flush of each would wait for the disk each time.
  virtual int syncall(const std::string& /*dir*/) { return 0; }
  virtual int close(int handle) = 0;
  virtual int length(int handle, long long& len) = 0;
  // The identity of an open file, and of the file a path names (through a
  // symbolic link to its target). A file system that knows no more than a
  // file's length gives only that.
  virtual int identity(int handle, FileIdentity& id) {
    id = FileIdentity{};
    return length(handle, id.size);
  }
  virtual int identity(const std::string& path, FileIdentity& id) {
    int handle = -1;
    if (int r = open(path, OpenMode::kRead, handle)) return r;
    const int r = identity(handle, id);
    close(handle);
    return r;
  }
  // A read-only file cannot be removed (75).
  virtual int remove(const std::string& path) = 0;
  // Fails with 58 when `to` exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Atomically puts `from` in the place of `to` (which may exist); a read-only
  // `to` is not replaced (75), nor is a symbolic link (75: replace its
  // target, see linktarget). `from` takes on the mode of `to`, and its owner
  // and group as far as the process may set them.
  virtual int replace(const std::string& from, const std::string& to) = 0;
  virtual int chdir(const std::string& path) = 0;
  virtual int getcwd(std::string& path) = 0;
  // Names of the regular files in the working directory that begin with
  // `prefix`, in byte order.
  virtual int listfiles(std::vector<std::string>& names, std::string_view prefix) = 0;
  virtual int mkdir(const std::string& path) = 0;
  virtual int rmdir(const std::string& path) = 0;
  // The entries of a directory whose names begin with `prefix` (never "."
  // or ".."), in byte order of name.
  // A file system that cannot tell gives 73.
  virtual int entries(const std::string& /*dir*/, std::string_view /*prefix*/, std::vector<DirEntry>& found) {
    found.clear();
    return 73;
  }
  // 0 when the path names a regular file, 53 when it does not.
  virtual int isfile(const std::string& path) = 0;
  // 0 when the file may be written or deleted, 75 when it is read-only,
  // 53 when it does not exist.
  virtual int writable(const std::string& path) = 0;
  // The file a path names once every symbolic link at its last name is
  // followed: the path itself when it is no link or does not exist; a link
  // target relative to the link's directory. 75 for a loop of links.
  virtual int linktarget(const std::string& path, std::string& target) {
    target = path;
    return 0;
  }
  // Takes an exclusive lock on the directory, held for as long as this file
  // system lives (and not passed on to a program started in its place); 55
  // when another program holds it. Where the host cannot lock, 0.
  virtual int lockdir(const std::string& /*path*/) { return 0; }
  // Marks a file or directory the program is still making (removed when the
  // run is cut short), or no longer; removing it or putting it in place
  // ends the mark as well.
  virtual void scratch(const std::string& /*path*/, bool /*unfinished*/) {}
  // When anything has the name `path` (a link too, also one that leads
  // nowhere): 0, and in `real` the absolute path with every link, "." and
  // ".." resolved (of a link that leads nowhere, of its directory). 53 when
  // nothing has the name, 76 when a directory on the way is missing; `real`
  // is then left as it is.
  virtual int realpath(const std::string& path, std::string& real) {
    real = path;
    return 0;
  }
};

class HostFileSystem : public FileSystem {
 public:
  HostFileSystem();
  ~HostFileSystem() override;
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;

  int open(const std::string& path, OpenMode mode, int& handle) override;
  int read(int handle, char* buf, std::size_t n, std::size_t& got) override;
  int readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) override;
  int write(int handle, const char* buf, std::size_t n) override;
  void startwriteout(int handle) override;
  int syncdata(int handle) override;
  int truncate(int handle, long long length) override;
  int syncdir(const std::string& dir) override;
  int syncall(const std::string& dir) override;
  int close(int handle) override;
  int length(int handle, long long& len) override;
  int identity(int handle, FileIdentity& id) override;
  int identity(const std::string& path, FileIdentity& id) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int replace(const std::string& from, const std::string& to) override;
  int chdir(const std::string& path) override;
  int getcwd(std::string& path) override;
  int listfiles(std::vector<std::string>& names, std::string_view prefix) override;
  int mkdir(const std::string& path) override;
  int rmdir(const std::string& path) override;
  int entries(const std::string& dir, std::string_view prefix, std::vector<DirEntry>& found) override;
  int isfile(const std::string& path) override;
  int writable(const std::string& path) override;
  int linktarget(const std::string& path, std::string& target) override;
  int lockdir(const std::string& path) override;
  void scratch(const std::string& path, bool unfinished) override;
  int realpath(const std::string& path, std::string& real) override;

 private:
  // The files of the directory listed last, kept up to date through this
  // file system's own changes: the joins list one large output directory once
  // for every multi-part set, and must not read it anew each time. A change
  // made by anyone else shows in the directory's time and drops the copy.
  struct Listed {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    std::set<std::string, std::less<>> names;
  };
  // Before and after a change of `path` that adds or removes its name.
  bool listedbefore(const std::string& path);
  void listedafter(const std::string& path, bool present, bool wascurrent);

  // Closes a file given up by a replacement, on a thread of its own; the
  // file system waits for that when it goes.
  void letgo(int fd);

  Listed listed_;
  std::unique_ptr<Releaser> releaser_;  // see releaser.h
  int lockfd_ = -1;  // the directory locked by lockdir
};

}  // namespace zem
