// The host file system as the program sees it: a handful of calls on host
// paths, each returning 0 or a DOS failure code. The DOS view (file numbers,
// lines, drive letters) is built on top of this in dosfiles.h.
//
// HostFileSystem is the real one. FaultyFileSystem wraps any file system and
// fails chosen calls (the Nth call of a kind, once or from then on, optionally
// only for paths containing a text), so tests can simulate a full disk or a
// refused rename at any moment of a run.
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

namespace zem {

enum class OpenMode { kRead, kWrite, kCreate };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // kWrite creates the file or empties it; a read-only file gives 75.
  // kCreate (for writing, too) only creates it: 58 when the name is taken.
  virtual int open(const std::string& path, OpenMode mode, int& handle) = 0;
  virtual int read(int handle, char* buf, std::size_t n, std::size_t& got) = 0;
  // Reads up to n bytes at `offset` without moving the read position; got 0
  // at the end of the file.
  virtual int readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) = 0;
  virtual int write(int handle, const char* buf, std::size_t n) = 0;
  // Starts writing out to the disk what was written to the file so far,
  // without waiting for it. Only a hint: a file that is to replace another
  // is then not written out all at once when it takes the other's place.
  virtual void startwriteout(int /*handle*/) {}
  virtual int close(int handle) = 0;
  virtual int length(int handle, long long& len) = 0;
  // A read-only file cannot be removed (75).
  virtual int remove(const std::string& path) = 0;
  // Fails with 58 when `to` exists.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Atomically puts `from` in the place of `to` (which may exist); a read-only
  // `to` is not replaced (75).
  virtual int replace(const std::string& from, const std::string& to) = 0;
  virtual int chdir(const std::string& path) = 0;
  virtual int getcwd(std::string& path) = 0;
  // Names of the regular files in the working directory that begin with
  // `prefix`, in byte order.
  virtual int listfiles(std::vector<std::string>& names, std::string_view prefix) = 0;
  virtual int mkdir(const std::string& path) = 0;
  virtual int rmdir(const std::string& path) = 0;
  // 0 when the path names a regular file, 53 when it does not.
  virtual int isfile(const std::string& path) = 0;
  // 0 when the file may be written or deleted, 75 when it is read-only,
  // 53 when it does not exist.
  virtual int writable(const std::string& path) = 0;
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
  int close(int handle) override;
  int length(int handle, long long& len) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int replace(const std::string& from, const std::string& to) override;
  int chdir(const std::string& path) override;
  int getcwd(std::string& path) override;
  int listfiles(std::vector<std::string>& names, std::string_view prefix) override;
  int mkdir(const std::string& path) override;
  int rmdir(const std::string& path) override;
  int isfile(const std::string& path) override;
  int writable(const std::string& path) override;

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
  class Releaser;
  void letgo(int fd);

  Listed listed_;
  std::unique_ptr<Releaser> releaser_;
};

// The kinds of call a fault can be injected into.
enum class FsCall { kOpen, kRead, kWrite, kClose, kRemove, kRename, kReplace, kChdir, kMkdir, kAny };

struct Fault {
  FsCall call = FsCall::kAny;
  std::string path_contains;  // empty: any path; for read/write/close, the path opened
  int nth = 1;                // the first matching call that fails (1-based)
  bool persistent = false;    // fail every matching call from the nth on
  int code = 61;              // the failure code returned
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
  void inject(const Fault& f) {
    std::lock_guard lock(mutex_);
    faults_.push_back({f, 0});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
  }
  int injected() const {
    std::lock_guard lock(mutex_);
    return injected_;
  }
  // Every call, as "kind path", in order (for tests that check what was done).
  const std::vector<std::string>& calls() const { return calls_; }

  int open(const std::string& path, OpenMode mode, int& handle) override;
  int read(int handle, char* buf, std::size_t n, std::size_t& got) override;
  // Fails as a read (FsCall::kRead) of the path opened.
  int readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) override;
  int write(int handle, const char* buf, std::size_t n) override;
  void startwriteout(int handle) override { inner_.startwriteout(handle); }
  int close(int handle) override;
  int length(int handle, long long& len) override { return inner_.length(handle, len); }
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int replace(const std::string& from, const std::string& to) override;
  int chdir(const std::string& path) override;
  int getcwd(std::string& path) override { return inner_.getcwd(path); }
  int listfiles(std::vector<std::string>& names, std::string_view prefix) override {
    return inner_.listfiles(names, prefix);
  }
  int mkdir(const std::string& path) override;
  int rmdir(const std::string& path) override { return inner_.rmdir(path); }
  int isfile(const std::string& path) override { return inner_.isfile(path); }
  int writable(const std::string& path) override { return inner_.writable(path); }

 private:
  struct Armed {
    Fault fault;
    int seen;
  };
  // Returns the code to fail with, or 0.
  int check(FsCall call, const std::string& path);
  std::string pathof(int handle) const;

  FileSystem& inner_;
  // Reads and writes of large files come from a thread of their own.
  mutable std::mutex mutex_;
  std::vector<Armed> faults_;
  std::vector<std::pair<int, std::string>> open_paths_;
  std::vector<std::string> calls_;
  int injected_ = 0;
};

}  // namespace zem
