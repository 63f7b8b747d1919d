/* Fault injection for whole-program tests, loaded with LD_PRELOAD.
 *
 * Wraps the calls the program makes on files and fails them for chosen paths,
 * driven by the environment:
 *
 *   ZFAULT_PATH=<text>          the files whose writes count (default: all
 *                               files opened by path; never fds 0 to 2)
 *   ZFAULT_ENOSPC_AFTER=<bytes> writes to counted files fail with ENOSPC once
 *                               that many bytes went to them (a write that
 *                               crosses the limit is cut short there)
 *   ZFAULT_FAIL_OPEN=<text>     open/openat/creat of such a path: EACCES
 *                               (ZFAULT_OPEN_WRITE_ONLY=1: only opens that
 *                               write)
 *   ZFAULT_FAIL_RENAME=<text>   rename/link where either name holds it: EACCES
 *   ZFAULT_FAIL_UNLINK=<text>   unlink/rmdir of such a path: EACCES
 *   ZFAULT_STALL=<text>         a write to a file whose path holds it never
 *                               returns (a run caught in the middle, for the
 *                               tests of signals); logged as "stall"
 *   ZFAULT_STALL_MS=<ms>        ... or returns only after that long (a slow disk)
 *   ZFAULT_LOG=<file>           one line per fault injected, appended
 *   ZFAULT_FAIL_SYNC=<text>     fsync/fdatasync/syncfs of such a file or
 *                               directory: EIO
 *   ZFAULT_TRACE=<file>         one line per call that changes a file or a
 *                               name, and per flush, in the order made:
 *                               "open <path>" (for writing), "write <path>",
 *                               "ftruncate <path>", "rename <from> <to>",
 *                               "link <from> <to>", "unlink <path>",
 *                               "mkdir <path>", "rmdir <path>",
 *                               "chmod <path>", "fsync <path>",
 *                               "fdatasync <path>", "syncfs <path>"
 *   ZFAULT_KILL_AT=<n>          the run kills itself (SIGKILL) at the n-th
 *                               call that changes a file or a name (the
 *                               calls of the trace but the flushes), ...
 *   ZFAULT_KILL_AFTER=1         ... after it has been made (else before)
 *   ZFAULT_NO_SYNC=1            flushes return at once, flushing nothing
 *                               (what the flushes cost, for the benches)
 *   ZFAULT_SYNC_EACH=1          every file opened for writing is flushed
 *                               (fdatasync) before it is closed (the cost of
 *                               a flush per result, for the benches)
 *
 * Paths are matched as absolute paths (a relative name is joined to the
 * working directory at the time of the call), so a test can name a directory.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/types.h>
#include <unistd.h>

#define MAXFD 4096

static char *fdpath[MAXFD];
static int writable[MAXFD];  /* opened for writing (ZFAULT_SYNC_EACH) */
static long long limit = -1;   /* bytes that counted files may take */
static long long written = 0;  /* bytes that went to counted files */
static pthread_mutex_t writelock = PTHREAD_MUTEX_INITIALIZER;
static int ready = 0;

static const char *env(const char *name) {
  const char *v = getenv(name);
  return v && *v ? v : NULL;
}

static void setup(void) {
  if (ready) return;
  ready = 1;
  const char *l = env("ZFAULT_ENOSPC_AFTER");
  if (l) limit = atoll(l);
}

#define REAL(ret, name, ...)                                            \
  static ret (*real_##name)(__VA_ARGS__);                                \
  if (!real_##name) *(void **)(&real_##name) = dlsym(RTLD_NEXT, #name)

/* The absolute form of `path` in `out` (best effort: no normalisation). */
static void absolute(int dirfd, const char *path, char *out, size_t n) {
  if (path[0] == '/' || dirfd != AT_FDCWD) {
    snprintf(out, n, "%s", path);
    return;
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  snprintf(out, n, "%s/%s", cwd, path);
}

static int matches(const char *var, int dirfd, const char *path) {
  const char *text = env(var);
  if (!text || !path) return 0;
  char abs[8192];
  absolute(dirfd, path, abs, sizeof abs);
  return strstr(abs, text) != NULL;
}

/* The trace and the kill points: every call that changes a file or a name
 * is counted, on whatever thread it is made. */
static pthread_mutex_t tracelock = PTHREAD_MUTEX_INITIALIZER;
static long long changes = 0;

static void traceline(const char *what, const char *a, const char *b) {
  const char *log = env("ZFAULT_TRACE");
  if (!log) return;
  REAL(int, open, const char *, int, ...);
  REAL(ssize_t, write, int, const void *, size_t);
  REAL(int, close, int);
  int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[17000];
  int len = snprintf(line, sizeof line, "%s %s%s%s\n", what, a ? a : "", b ? " " : "", b ? b : "");
  if (len > (int)sizeof line - 1) len = (int)sizeof line - 1;
  if (len > 0) (void)real_write(fd, line, (size_t)len);
  real_close(fd);
}

/* Set once the shim's constructor has run. A sanitizer's runtime makes the
 * directories of its report path while the program is still being loaded,
 * before its wrappers of the C library work (snprintf would jump to 0):
 * such changes are neither traced nor counted. */
static int loaded = 0;
__attribute__((constructor)) static void onload(void) { loaded = 1; }

/* Before a change: traced, and the run killed here when this is the point. */
static long long beforechange(const char *what, int dirfd, const char *path, const char *to) {
  if (!loaded) return 0;
  char a[8192], b[8192];
  absolute(dirfd, path, a, sizeof a);
  if (to) absolute(AT_FDCWD, to, b, sizeof b);
  pthread_mutex_lock(&tracelock);
  long long n = ++changes;
  traceline(what, a, to ? b : NULL);
  pthread_mutex_unlock(&tracelock);
  const char *at = env("ZFAULT_KILL_AT");
  if (at && atoll(at) == n && !env("ZFAULT_KILL_AFTER")) kill(getpid(), SIGKILL);
  return n;
}

static void afterchange(long long n) {
  if (n == 0) return;
  const char *at = env("ZFAULT_KILL_AT");
  if (at && atoll(at) == n && env("ZFAULT_KILL_AFTER")) kill(getpid(), SIGKILL);
}

static void logfault(const char *what, const char *path) {
  const char *log = env("ZFAULT_LOG");
  if (!log) return;
  REAL(int, open, const char *, int, ...);
  REAL(ssize_t, write, int, const void *, size_t);
  int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[8400];
  int len = snprintf(line, sizeof line, "%s %s\n", what, path ? path : "");
  if (len > (int)sizeof line - 1) len = (int)sizeof line - 1;
  if (len > 0) (void)real_write(fd, line, (size_t)len);
  close(fd);
}

static int refuse(const char *what, const char *path, int err) {
  logfault(what, path);
  errno = err;
  return -1;
}

static void remember(int fd, int dirfd, const char *path) {
  if (fd < 0 || fd >= MAXFD) return;
  free(fdpath[fd]);
  char abs[8192];
  absolute(dirfd, path, abs, sizeof abs);
  fdpath[fd] = strdup(abs);
}

static int writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

static int openfault(int dirfd, const char *path, int flags) {
  setup();
  if (!matches("ZFAULT_FAIL_OPEN", dirfd, path)) return 0;
  if (env("ZFAULT_OPEN_WRITE_ONLY") && !writes(flags)) return 0;
  return 1;
}

static int do_openat(int dirfd, const char *path, int flags, mode_t mode) {
  REAL(int, openat, int, const char *, int, ...);
  if (openfault(dirfd, path, flags)) return refuse("open", path, EACCES);
  const int changing = writes(flags) && strncmp(path, "/dev/", 5) != 0;
  long long n = changing ? beforechange("open", dirfd, path, NULL) : 0;
  int fd = real_openat(dirfd, path, flags, mode);
  remember(fd, dirfd, path);
  if (fd >= 0 && fd < MAXFD) writable[fd] = changing && (flags & O_ACCMODE) != O_RDONLY;
  if (changing) afterchange(n);
  return fd;
}

static mode_t modearg(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modearg(flags, ap);
  va_end(ap);
  return do_openat(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modearg(flags, ap);
  va_end(ap);
  return do_openat(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modearg(flags, ap);
  va_end(ap);
  return do_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = modearg(flags, ap);
  va_end(ap);
  return do_openat(dirfd, path, flags, mode);
}

int __open_2(const char *path, int flags) { return do_openat(AT_FDCWD, path, flags, 0); }
int __open64_2(const char *path, int flags) { return do_openat(AT_FDCWD, path, flags, 0); }

int creat(const char *path, mode_t mode) {
  return do_openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int close(int fd) {
  REAL(int, close, int);
  REAL(int, fdatasync, int);
  if (fd >= 0 && fd < MAXFD && writable[fd]) {
    writable[fd] = 0;
    if (env("ZFAULT_SYNC_EACH")) real_fdatasync(fd);
  }
  if (fd >= 0 && fd < MAXFD) {
    free(fdpath[fd]);
    fdpath[fd] = NULL;
  }
  return real_close(fd);
}

static int counted(int fd) {
  if (fd < 3 || fd >= MAXFD || !fdpath[fd]) return 0;
  const char *text = env("ZFAULT_PATH");
  return !text || strstr(fdpath[fd], text) != NULL;
}

static ssize_t do_write(int fd, const void *buf, size_t n);

/* The writes to files opened by path (not the terminal, not a pipe). */
static int traced(int fd) { return fd >= 3 && fd < MAXFD && fdpath[fd] && strncmp(fdpath[fd], "/dev/", 5) != 0; }

ssize_t write(int fd, const void *buf, size_t n) {
  if (!traced(fd)) return do_write(fd, buf, n);
  long long c = beforechange("write", AT_FDCWD, fdpath[fd], NULL);
  ssize_t w = do_write(fd, buf, n);
  afterchange(c);
  return w;
}

static ssize_t do_write(int fd, const void *buf, size_t n) {
  REAL(ssize_t, write, int, const void *, size_t);
  setup();
  const char *stall = env("ZFAULT_STALL");
  if (stall && fd >= 3 && fd < MAXFD && fdpath[fd] && strstr(fdpath[fd], stall)) {
    logfault("stall", fdpath[fd]);
    const char *ms = env("ZFAULT_STALL_MS");
    if (!ms)
      for (;;) pause();
    usleep((useconds_t)atoi(ms) * 1000);
  }
  if (limit >= 0 && counted(fd)) {
    /* Large files are written from a second thread of the program. */
    pthread_mutex_lock(&writelock);
    long long room = limit - written;
    if (room <= 0) {
      pthread_mutex_unlock(&writelock);
      logfault("write", fdpath[fd]);
      errno = ENOSPC;
      return -1;
    }
    if ((long long)n > room) n = (size_t)room;
    ssize_t w = real_write(fd, buf, n);
    if (w > 0) written += w;
    pthread_mutex_unlock(&writelock);
    return w;
  }
  return real_write(fd, buf, n);
}

int rename(const char *from, const char *to) {
  REAL(int, rename, const char *, const char *);
  setup();
  if (matches("ZFAULT_FAIL_RENAME", AT_FDCWD, from) || matches("ZFAULT_FAIL_RENAME", AT_FDCWD, to))
    return refuse("rename", to, EACCES);
  long long n = beforechange("rename", AT_FDCWD, from, to);
  int r = real_rename(from, to);
  afterchange(n);
  return r;
}

int renameat(int fromfd, const char *from, int tofd, const char *to) {
  REAL(int, renameat, int, const char *, int, const char *);
  setup();
  if (matches("ZFAULT_FAIL_RENAME", fromfd, from) || matches("ZFAULT_FAIL_RENAME", tofd, to))
    return refuse("rename", to, EACCES);
  long long n = beforechange("rename", fromfd, from, to);
  int r = real_renameat(fromfd, from, tofd, to);
  afterchange(n);
  return r;
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags) {
  REAL(int, renameat2, int, const char *, int, const char *, unsigned);
  setup();
  if (matches("ZFAULT_FAIL_RENAME", fromfd, from) || matches("ZFAULT_FAIL_RENAME", tofd, to))
    return refuse("rename", to, EACCES);
  long long n = beforechange("rename", fromfd, from, to);
  int r = real_renameat2(fromfd, from, tofd, to, flags);
  afterchange(n);
  return r;
}

int link(const char *from, const char *to) {
  REAL(int, link, const char *, const char *);
  setup();
  if (matches("ZFAULT_FAIL_RENAME", AT_FDCWD, from) || matches("ZFAULT_FAIL_RENAME", AT_FDCWD, to))
    return refuse("link", to, EACCES);
  long long n = beforechange("link", AT_FDCWD, from, to);
  int r = real_link(from, to);
  afterchange(n);
  return r;
}

int unlink(const char *path) {
  REAL(int, unlink, const char *);
  setup();
  if (matches("ZFAULT_FAIL_UNLINK", AT_FDCWD, path)) return refuse("unlink", path, EACCES);
  long long n = beforechange("unlink", AT_FDCWD, path, NULL);
  int r = real_unlink(path);
  afterchange(n);
  return r;
}

int unlinkat(int dirfd, const char *path, int flags) {
  REAL(int, unlinkat, int, const char *, int);
  setup();
  if (matches("ZFAULT_FAIL_UNLINK", dirfd, path)) return refuse("unlink", path, EACCES);
  long long n = beforechange(flags & AT_REMOVEDIR ? "rmdir" : "unlink", dirfd, path, NULL);
  int r = real_unlinkat(dirfd, path, flags);
  afterchange(n);
  return r;
}

int rmdir(const char *path) {
  REAL(int, rmdir, const char *);
  setup();
  if (matches("ZFAULT_FAIL_UNLINK", AT_FDCWD, path)) return refuse("rmdir", path, EACCES);
  long long n = beforechange("rmdir", AT_FDCWD, path, NULL);
  int r = real_rmdir(path);
  afterchange(n);
  return r;
}

int mkdir(const char *path, mode_t mode) {
  REAL(int, mkdir, const char *, mode_t);
  long long n = beforechange("mkdir", AT_FDCWD, path, NULL);
  int r = real_mkdir(path, mode);
  afterchange(n);
  return r;
}

int chmod(const char *path, mode_t mode) {
  REAL(int, chmod, const char *, mode_t);
  long long n = beforechange("chmod", AT_FDCWD, path, NULL);
  int r = real_chmod(path, mode);
  afterchange(n);
  return r;
}

int ftruncate(int fd, off_t length) {
  REAL(int, ftruncate, int, off_t);
  if (!traced(fd)) return real_ftruncate(fd, length);
  long long n = beforechange("ftruncate", AT_FDCWD, fdpath[fd], NULL);
  int r = real_ftruncate(fd, length);
  afterchange(n);
  return r;
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

/* Flushes are traced (for the tests of their order) but are no kill points:
 * a kill right before or after one is a kill after or before the change
 * next to it. */
static int flushed(const char *what, int fd) {
  const char *path = fd >= 0 && fd < MAXFD && fdpath[fd] ? fdpath[fd] : "?";
  if (env("ZFAULT_FAIL_SYNC") && strstr(path, env("ZFAULT_FAIL_SYNC"))) {
    logfault(what, path);
    errno = EIO;
    return -1;
  }
  pthread_mutex_lock(&tracelock);
  traceline(what, path, NULL);
  pthread_mutex_unlock(&tracelock);
  return 0;
}

int fsync(int fd) {
  REAL(int, fsync, int);
  if (env("ZFAULT_NO_SYNC")) return 0;
  if (flushed("fsync", fd)) return -1;
  return real_fsync(fd);
}

int fdatasync(int fd) {
  REAL(int, fdatasync, int);
  if (env("ZFAULT_NO_SYNC")) return 0;
  if (flushed("fdatasync", fd)) return -1;
  return real_fdatasync(fd);
}

int syncfs(int fd) {
  REAL(int, syncfs, int);
  if (env("ZFAULT_NO_SYNC")) return 0;
  if (flushed("syncfs", fd)) return -1;
  return real_syncfs(fd);
}
