/*
 * Puts fault injection in front of a real file system, and records program replacements instead of
 * making them. An operation that can fail by injection asks check() first and reaches the wrapped
 * file system only if no fault fires; close is the exception and asks afterwards. Calls that carry
 * only a handle are matched by the path noted when open succeeded.
 */
#include "tests/fakes.h"

#include <unistd.h>

#include <algorithm>

#include "platform/doscodes.h"

namespace zem {

int FaultyFileSystem::check(FsCall call, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto& a : faults_) {
    if (a.fault.call != FsCall::kAny && a.fault.call != call) continue;
    if (!a.fault.path_contains.empty() && path.find(a.fault.path_contains) == std::string::npos) continue;
    // Each fault counts its own matches. With nth = 2 the second match fails and the third passes,
    // or fails too if persistent. A fault that fires ends the loop, so later faults do not count
    // that call.
    ++a.seen;
    if (a.seen == a.fault.nth || (a.fault.persistent && a.seen > a.fault.nth)) {
      ++injected_;
      return a.fault.code;
    }
  }
  return kOk;
}

std::string FaultyFileSystem::pathof(int handle) const {
  std::lock_guard lock(mutex_);
  for (auto& [h, p] : open_paths_)
    if (h == handle) return p;
  // A handle not opened through this wrapper has no path, so only faults with an empty
  // path_contains can match it.
  return {};
}

int FaultyFileSystem::open(const std::string& path, OpenMode mode, int& handle) {
  // Recorded before the check, so refused opens are listed too.
  calls_.push_back((mode == OpenMode::kRead ? "open-read " : mode == OpenMode::kWrite ? "open-write " : mode == OpenMode::kCopy ? "open-copy " : "open-new ") + path);
  if (int c = check(FsCall::kOpen, path)) return c;
  int r = inner_.open(path, mode, handle);
  if (r == kOk) {
    std::lock_guard lock(mutex_);
    open_paths_.emplace_back(handle, path);
  }
  return r;
}

int FaultyFileSystem::read(int handle, char* buf, std::size_t n, std::size_t& got) {
  if (int c = check(FsCall::kRead, pathof(handle))) return c;
  return inner_.read(handle, buf, n, got);
}

int FaultyFileSystem::readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) {
  if (int c = check(FsCall::kRead, pathof(handle))) return c;
  return inner_.readat(handle, offset, buf, n, got);
}

int FaultyFileSystem::write(int handle, const char* buf, std::size_t n) {
  if (int c = check(FsCall::kWrite, pathof(handle))) return c;
  return inner_.write(handle, buf, n);
}

int FaultyFileSystem::truncate(int handle, long long length) {
  // Shares the count of kWrite: after one write, a truncate is the second match.
  if (int c = check(FsCall::kWrite, pathof(handle))) return c;
  return inner_.truncate(handle, length);
}

int FaultyFileSystem::close(int handle) {
  std::string path = pathof(handle);
  {
    std::lock_guard lock(mutex_);
    // Dropped before the real close, since the handle number may be reused at once and pathof
    // returns the first entry found.
    std::erase_if(open_paths_, [&](auto& e) { return e.first == handle; });
  }
  int r = inner_.close(handle);
  // The handle is already closed when a fault fires here, and the fault's code hides the real
  // result.
  if (int c = check(FsCall::kClose, path)) return c;
  return r;
}

int FaultyFileSystem::remove(const std::string& path) {
  calls_.push_back("remove " + path);
  if (int c = check(FsCall::kRemove, path)) return c;
  return inner_.remove(path);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  calls_.push_back("rename " + from + " " + to);
  // Both names are joined, so a fault's text may match either.
  if (int c = check(FsCall::kRename, from + " " + to)) return c;
  return inner_.rename(from, to);
}

int FaultyFileSystem::replace(const std::string& from, const std::string& to) {
  calls_.push_back("replace " + from + " " + to);
  if (int c = check(FsCall::kReplace, from + " " + to)) return c;
  return inner_.replace(from, to);
}

int FaultyFileSystem::chdir(const std::string& path) {
  calls_.push_back("chdir " + path);
  if (int c = check(FsCall::kChdir, path)) return c;
  return inner_.chdir(path);
}

int FaultyFileSystem::mkdir(const std::string& path) {
  calls_.push_back("mkdir " + path);
  if (int c = check(FsCall::kMkdir, path)) return c;
  return inner_.mkdir(path);
}

int FaultyFileSystem::syncdata(int handle) {
  const std::string path = pathof(handle);
  calls_.push_back("syncdata " + path);
  if (int c = check(FsCall::kSync, path)) return c;
  return inner_.syncdata(handle);
}

int FaultyFileSystem::syncdir(const std::string& dir) {
  calls_.push_back("syncdir " + dir);
  if (int c = check(FsCall::kSync, dir)) return c;
  return inner_.syncdir(dir);
}

int FaultyFileSystem::syncall(const std::string& dir) {
  calls_.push_back("syncall " + dir);
  if (int c = check(FsCall::kSync, dir)) return c;
  return inner_.syncall(dir);
}

int RecordingReplacer::replace(const std::string& hostpath) {
  started.push_back(hostpath);
  char buf[8192];
  // A failed getcwd still adds an entry, keeping dirs and started in step by index.
  dirs.push_back(::getcwd(buf, sizeof buf) ? buf : "");
  return kOk;
}

}  // namespace zem
