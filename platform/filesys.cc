#include "platform/filesys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdio>

#include "platform/doscodes.h"

namespace zem {
namespace {

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A missing file whose directory is missing too is a missing path.
int missing(const std::string& path) {
  return is_dir(parent_of(path)) ? kFileNotFound : kPathNotFound;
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
    case ETXTBSY: return kPathFileAccessError;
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
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  return S_ISREG(st.st_mode) ? kOk : kPathFileAccessError;
}

// DOS knows a read-only attribute; here a file that nobody may write counts
// as read-only, also for root, who the host would let through.
int HostFileSystem::writable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return code_of(errno, path);
  if (S_ISDIR(st.st_mode)) return kPathFileAccessError;
  return (st.st_mode & 0222) ? kOk : kPathFileAccessError;
}

bool HostFileSystem::listedbefore(const std::string& path) {
  if (!listed_.valid) return false;
  struct stat st;
  if (::stat(parent_of(path).c_str(), &st) != 0 || st.st_dev != listed_.dev || st.st_ino != listed_.ino)
    return false;
  if (same_time(st.st_mtim, listed_.mtime)) return true;
  listed_.valid = false;  // changed by someone else meanwhile
  return false;
}

void HostFileSystem::listedafter(const std::string& path, bool present, bool wascurrent) {
  if (!wascurrent) return;
  struct stat st;
  if (::stat(parent_of(path).c_str(), &st) != 0) {
    listed_.valid = false;
    return;
  }
  if (present)
    listed_.names.insert(base_of(path));
  else
    listed_.names.erase(base_of(path));
  listed_.mtime = st.st_mtim;
}

int HostFileSystem::open(const std::string& path, OpenMode mode, int& handle) {
  if (path.empty()) return kBadFileName;
  int fd;
  if (mode == OpenMode::kRead) {
    if (is_dir(path)) return kPathFileAccessError;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    bool current = listedbefore(path);
    // Most files written are new; one that is there already may be read-only.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && mode == OpenMode::kCreate) return kFileAlreadyExists;
    if (fd < 0 && errno == EEXIST) {
      if (writable(path) == kPathFileAccessError) return kPathFileAccessError;
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd >= 0) listedafter(path, true, current);
  }
  if (fd < 0) return code_of(errno, path);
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

void HostFileSystem::startwriteout(int handle) {
#if defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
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

int HostFileSystem::remove(const std::string& path) {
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
  return kOk;
}

int HostFileSystem::rename(const std::string& from, const std::string& to) {
  if (int f = isfile(from)) return f;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return kFileAlreadyExists;
  bool current = listedbefore(to) && listedbefore(from);
  // link() + unlink() never replaces a name that appeared meanwhile.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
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
  if (int f = isfile(from)) return f;
  if (writable(to) == kPathFileAccessError) return kPathFileAccessError;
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
  listedafter(from, false, current);
  listedafter(to, true, current);
  return kOk;
}

// Closes the files handed to it one after the other, on a thread of its own.
class HostFileSystem::Releaser {
 public:
  Releaser() : thread_([this] { run(); }) {}
  ~Releaser() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void release(int fd) {
    {
      std::lock_guard lock(mutex_);
      fds_.push_back(fd);
    }
    cv_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || !fds_.empty(); });
      if (fds_.empty()) return;
      const int fd = fds_.front();
      fds_.pop_front();
      lock.unlock();
      ::close(fd);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<int> fds_;
  bool quit_ = false;
  std::thread thread_;
};

HostFileSystem::HostFileSystem() = default;
HostFileSystem::~HostFileSystem() = default;

void HostFileSystem::letgo(int fd) {
  if (!releaser_) releaser_ = std::make_unique<Releaser>();
  releaser_->release(fd);
}

int HostFileSystem::chdir(const std::string& path) {
  if (path.empty()) return kPathNotFound;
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
  return ::mkdir(path.c_str(), 0700) == 0 ? kOk : code_of(errno, path);
}

int HostFileSystem::rmdir(const std::string& path) {
  return ::rmdir(path.c_str()) == 0 ? kOk : code_of(errno, path);
}

}  // namespace zem
