// Test doubles of the platform interfaces: a file system that fails chosen
// calls, a keyboard with a script of keys, and a program replacer that only
// records what it would have started. Tests, benchmarks and fuzz targets
// link them; the program does not.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/filesys.h"
#include "platform/keyboard.h"
#include "platform/replace.h"

namespace zem {

// Wraps any file system and fails chosen calls (the Nth call of a kind, once
// or from then on, optionally only for paths containing a text), so tests can
// simulate a full disk or a refused rename at any moment of a run.
// The kinds of call a fault can be injected into.
enum class FsCall { kOpen, kRead, kWrite, kClose, kRemove, kRename, kReplace, kChdir, kMkdir, kSync, kAny };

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
  // Recorded as "syncdata path", "syncdir dir", "syncall dir"; kSync faults them.
  int syncdata(int handle) override;
  // Fails as a write (FsCall::kWrite) of the path opened.
  int truncate(int handle, long long length) override;
  int syncdir(const std::string& dir) override;
  int syncall(const std::string& dir) override;
  int close(int handle) override;
  int length(int handle, long long& len) override { return inner_.length(handle, len); }
  int identity(int handle, FileIdentity& id) override { return inner_.identity(handle, id); }
  int identity(const std::string& path, FileIdentity& id) override { return inner_.identity(path, id); }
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
  int entries(const std::string& dir, std::string_view prefix, std::vector<DirEntry>& found) override {
    return inner_.entries(dir, prefix, found);
  }
  int isfile(const std::string& path) override { return inner_.isfile(path); }
  int writable(const std::string& path) override { return inner_.writable(path); }
  void scratch(const std::string& path, bool unfinished) override { inner_.scratch(path, unfinished); }
  int linktarget(const std::string& path, std::string& target) override { return inner_.linktarget(path, target); }
  int realpath(const std::string& path, std::string& real) override { return inner_.realpath(path, real); }
  int lockdir(const std::string& path) override { return inner_.lockdir(path); }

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

// A keyboard with a script of keys: each entry is a key press.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(int keys = 0) : keys_(keys) {}
  void press(int n = 1) { keys_ += n; }
  bool inkey() override {
    if (keys_ == 0) return false;
    --keys_;
    ++taken_;
    return true;
  }
  void waitkey() override {
    ++waits_;
    inkey();
  }
  int waiting() const { return keys_; }
  int taken() const { return taken_; }
  int waits() const { return waits_; }

 private:
  int keys_;
  int taken_ = 0;
  int waits_ = 0;
};

// Records what would have been started, and the working directory then.
class RecordingReplacer : public ProgramReplacer {
 public:
  int replace(const std::string& hostpath) override;
  std::vector<std::string> started;
  std::vector<std::string> dirs;
};

}  // namespace zem
