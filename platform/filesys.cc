#include "platform/filesys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <cstdio>

#include "platform/doscodes.h"
#include "platform/dosnames.h"
#include "platform/releaser.h"
#include "platform/scratch.h"

namespace zem {
namespace {

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host ends a name at its first NUL: such a name would reach another file.
bool badname(const std::string& path) { return path.empty() || path.find('\0') != std::string::npos; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A missing file whose directory is missing too is a missing path.
int missing(const std::string& path) {
  return is_dir(hostdir(path)) ? kFileNotFound : kPathNotFound;
}

int code_of(int err, const std::string& path) {
  switch (err) {
    case ENOENT: return missing(path);
    case ENOTDIR: return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case ELOOP:   // a symbolic link where none is followed
    case ENXIO:   // a FIFO without a reader, a socket
    case ENODEV:
    case EWOULDBLOCK: return kPathFileAccessError;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return kBadFileName;
    case EEXIST: return kFileAlreadyExists;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case EXDEV: return 74;
    default: return kDeviceIOError;
  }
}

}  // namespace

// Files from this size on are freed by the releasing thread when deleted.
constexpr off_t kReleaseBehind = 64 * 1024;

int HostFileSystem::isfile(const std::string& path) {
  if (badname(path)) return kBadFileName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  return S_ISREG(st.st_mode) ? kOk : kPathFileAccessError;
}

// DOS knows a read-only attribute; here a file that nobody may write counts
// as read-only, also for root, who the host would let through.
int HostFileSystem::writable(const std::string& path) {
  if (badname(path)) return kBadFileName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  if (S_ISDIR(st.st_mode)) return kPathFileAccessError;
  return (st.st_mode & 0222) ? kOk : kPathFileAccessError;
}

int HostFileSystem::realpath(const std::string& path, std::string& real) {
  struct stat st;
  if (path.empty() || path.find('\0') != std::string::npos) return kBadFileName;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return kFileNotFound;
    return errno == ENOTDIR ? kPathNotFound : code_of(errno, path);
  }
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) {
    real = buf;
    return kOk;
  }
  // A link that leads nowhere: it is the name in its own directory.
  if (!::realpath(hostdir(path).c_str(), buf)) return code_of(errno, path);
  real = buf;
  if (real != "/") real += '/';
  real += hostbase(path);
  return kOk;
}

bool HostFileSystem::listedbefore(const std::string& path) {
  if (!listed_.valid) return false;
  struct stat st;
  if (::stat(hostdir(path).c_str(), &st) != 0 || st.st_dev != listed_.dev || st.st_ino != listed_.ino)
    return false;
  if (same_time(st.st_mtim, listed_.mtime)) return true;
  listed_.valid = false;  // changed by someone else meanwhile
  return false;
}

void HostFileSystem::listedafter(const std::string& path, bool present, bool wascurrent) {
  if (!wascurrent) return;
  struct stat st;
  if (::stat(hostdir(path).c_str(), &st) != 0) {
    listed_.valid = false;
    return;
  }
  if (present)
    listed_.names.insert(hostbase(path));
  else
    listed_.names.erase(hostbase(path));
  listed_.mtime = st.st_mtim;
}

namespace {

// Only regular files are worked on: a FIFO or a device would block the run
// or take its data. The check is made on the file opened, so nothing can be
// put in its place between a look and the open.
int regularonly(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return kDeviceIOError;
  return S_ISREG(st.st_mode) ? kOk : kPathFileAccessError;
}

// Opened without blocking (a FIFO would wait for its other end) and checked;
// a regular file then goes on in the ordinary, blocking way.
int openchecked(const std::string& path, int flags, mode_t perm, int& fd) {
  fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, perm);
  if (fd < 0) return code_of(errno, path);
  int r = regularonly(fd);
  if (r == kOk && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) r = kDeviceIOError;
  if (r != kOk) {
    ::close(fd);
    fd = -1;
  }
  return r;
}

// A copy of that name left by a program that no longer runs is removed; one
// that a running program holds (it writes its copies under a lock) is not.
int removestale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? kOk : code_of(errno, path);
  struct stat st, now;
  int r = regularonly(fd);
  if (r == kOk && ::fstat(fd, &st) == 0 && (st.st_mode & 0222) == 0) r = kPathFileAccessError;
  if (r == kOk && ::flock(fd, LOCK_EX | LOCK_NB) != 0) r = kPathFileAccessError;
  // Still the file looked at: nothing else is removed under its name.
  if (r == kOk && ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
      ::unlink(path.c_str()) != 0)
    r = code_of(errno, path);
  ::close(fd);
  return r;
}

}  // namespace

int HostFileSystem::open(const std::string& path, OpenMode mode, int& handle) {
  if (badname(path)) return kBadFileName;
  int fd = -1;
  if (mode == OpenMode::kRead) {
    if (int r = openchecked(path, O_RDONLY, 0, fd)) return r;
  } else {
    bool current = listedbefore(path);
    if (mode == OpenMode::kCopy)
      if (int r = removestale(path)) return r;
    // Most files written are new; one that is there already may be
    // read-only. A copy is readable by its owner alone until it takes its
    // group file's place, and its mode then.
    const int writing = O_WRONLY | O_NOFOLLOW;
    int r = openchecked(path, writing | O_CREAT | O_EXCL, mode == OpenMode::kCopy ? 0600 : 0666, fd);
    if (r == kFileAlreadyExists && mode != OpenMode::kWrite) return r;
    if (r == kFileAlreadyExists) {
      if (writable(path) == kPathFileAccessError) return kPathFileAccessError;
      // Emptied only once it is known to be a regular file.
      r = openchecked(path, writing, 0, fd);
      if (r == kOk && ::ftruncate(fd, 0) != 0) {
        r = code_of(errno, path);
        ::close(fd);
      }
    }
    if (r != kOk) return r;
    if (mode == OpenMode::kCopy) ::flock(fd, LOCK_EX | LOCK_NB);
    listedafter(path, true, current);
  }
  handle = fd;
  return kOk;
}

int HostFileSystem::read(int handle, char* buf, std::size_t n, std::size_t& got) {
  for (;;) {
    ssize_t r = ::read(handle, buf, n);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return kOk;
    }
    if (errno != EINTR) return errno == EBADF ? kBadFileNameOrNumber : kDeviceIOError;
  }
}

int HostFileSystem::readat(int handle, long long offset, char* buf, std::size_t n, std::size_t& got) {
  if (offset < 0) return kIllegalFunctionCall;
  for (;;) {
    ssize_t r = ::pread(handle, buf, n, static_cast<off_t>(offset));
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return kOk;
    }
    if (errno != EINTR) return errno == EBADF ? kBadFileNameOrNumber : kDeviceIOError;
  }
}

int HostFileSystem::write(int handle, const char* buf, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(handle, buf, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return code_of(errno, "");
    }
    buf += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

int HostFileSystem::truncate(int handle, long long length) {
  while (::ftruncate(handle, static_cast<off_t>(length)) != 0)
    if (errno != EINTR) return code_of(errno, "");
  if (::lseek(handle, static_cast<off_t>(length), SEEK_SET) < 0) return code_of(errno, "");
  return kOk;
}

void HostFileSystem::startwriteout(int handle) {
#if defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

namespace {

// A flush that fails: the data may not be on the disk. A file system that
// cannot flush a directory at all (EINVAL) keeps its names by its own means.
int syncfailure(int err, bool directory) {
  if (directory && (err == EINVAL || err == EROFS)) return kOk;
  switch (err) {
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EBADF: return kBadFileNameOrNumber;
    default: return kDeviceIOError;
  }
}

// Runs `flush` on a descriptor of the directory `dir` ("" is the working one).
template <class Flush>
int ondir(const std::string& dir, Flush flush) {
  const std::string path = dir.empty() ? "." : dir;
  if (badname(path)) return kBadFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return code_of(errno, path);
  int r = kOk;
  while (flush(fd) != 0) {
    if (errno == EINTR) continue;
    r = syncfailure(errno, true);
    break;
  }
  ::close(fd);
  return r;
}

}  // namespace

int HostFileSystem::syncdata(int handle) {
  while (::fdatasync(handle) != 0) {
    if (errno != EINTR) return syncfailure(errno, false);
  }
  return kOk;
}

int HostFileSystem::syncdir(const std::string& dir) {
  return ondir(dir, [](int fd) { return ::fsync(fd); });
}

int HostFileSystem::syncall(const std::string& dir) {
  return ondir(dir, [](int fd) { return ::syncfs(fd); });
}

int HostFileSystem::close(int handle) {
  return ::close(handle) == 0 || errno == EINTR ? kOk : code_of(errno, "");
}

int HostFileSystem::length(int handle, long long& len) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return kBadFileNameOrNumber;
  len = static_cast<long long>(st.st_size);
  return kOk;
}

namespace {

FileIdentity identityof(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  id.size = static_cast<long long>(st.st_size);
  id.mtimesec = static_cast<long long>(st.st_mtim.tv_sec);
  id.mtimensec = static_cast<long long>(st.st_mtim.tv_nsec);
  return id;
}

}  // namespace

int HostFileSystem::identity(int handle, FileIdentity& id) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return kBadFileNameOrNumber;
  id = identityof(st);
  return kOk;
}

int HostFileSystem::identity(const std::string& path, FileIdentity& id) {
  if (badname(path)) return kBadFileName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  id = identityof(st);
  return kOk;
}

int HostFileSystem::remove(const std::string& path) {
  if (badname(path)) return kBadFileName;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0) return kPathFileAccessError;
  bool current = listedbefore(path);
  // A large file is held open over the unlink, so that its blocks and cached
  // pages are freed on the releasing thread when it is let go.
  const int held =
      st.st_size >= kReleaseBehind ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
  if (::unlink(path.c_str()) != 0) {
    const int err = errno;
    if (held >= 0) ::close(held);
    return code_of(err, path);
  }
  if (held >= 0) letgo(held);
  listedafter(path, false, current);
  dropscratch(path);
  return kOk;
}

int HostFileSystem::rename(const std::string& from, const std::string& to) {
  if (badname(to)) return kBadFileName;
  if (int f = isfile(from)) return f;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return kFileAlreadyExists;
  bool current = listedbefore(to) && listedbefore(from);
  // Never replaces a name that appeared meanwhile, and never leaves the file
  // under both names (a run killed there would find two files): one atomic
  // rename that refuses a taken name, where the file system has it; else
  // link() + unlink().
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    listedafter(from, false, current);
    listedafter(to, true, current);
    return kOk;
  }
  if (errno == EEXIST) return kFileAlreadyExists;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return code_of(errno, to);
  if (::link(from.c_str(), to.c_str()) == 0) {
    // Both names now stand for the file: a rename is done only once the
    // old one is gone, and else undone.
    if (::unlink(from.c_str()) != 0) {
      const int err = errno;
      ::unlink(to.c_str());
      return code_of(err, from);
    }
  } else {
    if (errno == EEXIST) return kFileAlreadyExists;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return code_of(errno, to);
    if (::rename(from.c_str(), to.c_str()) != 0) return code_of(errno, to);
  }
  listedafter(from, false, current);
  listedafter(to, true, current);
  return kOk;
}

int HostFileSystem::replace(const std::string& from, const std::string& to) {
  if (badname(to)) return kBadFileName;
  if (int f = isfile(from)) return f;
  if (writable(to) == kPathFileAccessError) return kPathFileAccessError;
  struct stat was;
  if (::lstat(to.c_str(), &was) == 0) {
    // A link would become a file of its own, and its target keep the old content.
    if (S_ISLNK(was.st_mode)) return kPathFileAccessError;
    // The file keeps its owner, group and mode (the owner only where the
    // process may give files away; the group where it is one of its own).
    if (::chown(from.c_str(), was.st_uid, was.st_gid) != 0) (void)!::chown(from.c_str(), static_cast<uid_t>(-1), was.st_gid);
    if (::chmod(from.c_str(), was.st_mode & 07777) != 0) return code_of(errno, from);
  }
  bool current = listedbefore(to) && listedbefore(from);
  // The file given up goes when its last reference does: the replacement
  // holds one, so that the file system frees the old blocks and cached pages
  // while the program goes on, not inside the rename.
  const int old = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (old >= 0) ::close(old);
    return code_of(err, to);
  }
  if (old >= 0) letgo(old);
  dropscratch(from);
  listedafter(from, false, current);
  listedafter(to, true, current);
  return kOk;
}

HostFileSystem::HostFileSystem() = default;
HostFileSystem::~HostFileSystem() {
  if (lockfd_ >= 0) ::close(lockfd_);
}

int HostFileSystem::linktarget(const std::string& path, std::string& target) {
  if (badname(path)) return kBadFileName;
  target = path;
  // As many links in a row as the host itself follows.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kOk;
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return code_of(n < 0 ? errno : ENAMETOOLONG, target);
    to.resize(static_cast<std::size_t>(n));
    const auto slash = target.find_last_of('/');
    if (to.empty() || to[0] == '/' || slash == std::string::npos)
      target = std::move(to);
    else
      target = target.substr(0, slash + 1) + to;
  }
  return kPathFileAccessError;
}

int HostFileSystem::lockdir(const std::string& path) {
  if (badname(path)) return kBadFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kOk;  // nothing to lock by: the run goes on as ever
  struct stat st, held;
  if (lockfd_ >= 0 && ::fstat(fd, &st) == 0 && ::fstat(lockfd_, &held) == 0 && st.st_dev == held.st_dev &&
      st.st_ino == held.st_ino) {
    ::close(fd);
    return kOk;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? kFileAlreadyOpen : kOk;
  }
  if (lockfd_ >= 0) ::close(lockfd_);
  lockfd_ = fd;
  return kOk;
}

void HostFileSystem::letgo(int fd) {
  if (!releaser_) releaser_ = std::make_unique<Releaser>();
  releaser_->release(fd);
}

int HostFileSystem::chdir(const std::string& path) {
  if (path.empty()) return kPathNotFound;
  if (badname(path)) return kBadFileName;
  // A procedure that lists a directory changes into it first: what others
  // did there before is always seen.
  listed_.valid = false;
  if (::chdir(path.c_str()) == 0) return kOk;
  return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : code_of(errno, path);
}

int HostFileSystem::getcwd(std::string& path) {
  char buf[8192];
  if (!::getcwd(buf, sizeof buf)) return kPathNotFound;
  path = buf;
  return kOk;
}

namespace {

void takeprefixed(const std::set<std::string, std::less<>>& all, std::string_view prefix,
                  std::vector<std::string>& names) {
  for (auto it = all.lower_bound(prefix); it != all.end() && it->starts_with(prefix); ++it) names.push_back(*it);
}

}  // namespace

int HostFileSystem::listfiles(std::vector<std::string>& names, std::string_view prefix) {
  names.clear();
  struct stat here;
  if (::stat(".", &here) != 0) return code_of(errno, ".");
  if (listed_.valid && here.st_dev == listed_.dev && here.st_ino == listed_.ino &&
      same_time(here.st_mtim, listed_.mtime)) {
    takeprefixed(listed_.names, prefix, names);
    return kOk;
  }
  listed_.valid = false;
  DIR* d = ::opendir(".");
  if (!d) return code_of(errno, ".");
  std::set<std::string, std::less<>> found;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The entry's type comes with it on most file systems; ask only when not.
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      regular = ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) found.insert(std::move(name));
  }
  ::closedir(d);
  takeprefixed(found, prefix, names);
  listed_ = Listed{true, here.st_dev, here.st_ino, here.st_mtim, std::move(found)};
  return kOk;
}

int HostFileSystem::mkdir(const std::string& path) {
  if (badname(path)) return kBadFileName;
  return ::mkdir(path.c_str(), 0700) == 0 ? kOk : code_of(errno, path);
}

int HostFileSystem::rmdir(const std::string& path) {
  if (badname(path)) return kBadFileName;
  if (::rmdir(path.c_str()) != 0) return code_of(errno, path);
  dropscratch(path);
  return kOk;
}

int HostFileSystem::entries(const std::string& dir, std::string_view prefix, std::vector<DirEntry>& found) {
  found.clear();
  if (badname(dir)) return kBadFileName;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return code_of(errno, dir);
  const std::string in = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  while (dirent* e = ::readdir(d)) {
    DirEntry entry;
    entry.name = e->d_name;
    if (entry.name == "." || entry.name == ".." || !entry.name.starts_with(prefix)) continue;
    struct stat st;
    if (::lstat((in + entry.name).c_str(), &st) == 0) {
      entry.kind = S_ISREG(st.st_mode) ? DirEntry::kFile : S_ISDIR(st.st_mode) ? DirEntry::kDirectory : DirEntry::kOther;
      entry.mtimesec = static_cast<long long>(st.st_mtim.tv_sec);
    }
    found.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return kOk;
}

void HostFileSystem::scratch(const std::string& path, bool unfinished) {
  if (unfinished)
    holdscratch(path);
  else
    dropscratch(path);
}

}  // namespace zem
