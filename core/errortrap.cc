/*
 * Turns the result codes of the file, screen and host layers into one failure policy. A typical
 * file step records what it works on with stepon, calls the layer below and hands the code to
 * step, which calls fail on anything but kOk. From there the trap mode in sys.err decides: throw
 * SkipGroup, throw EndRun, or let errorlog count the failure and return, so that the step yields
 * false and its caller goes on. The questions to the host near the end bypass step and give the
 * code back as a plain answer.
 */
#include "core/errortrap.h"

#include <cstdio>
#include <string_view>

#include "core/text.h"
#include "platform/doscodes.h"

namespace zem {

namespace {

// What clears the error line before each failure is shown.
constexpr std::string_view kErrorBlanks = "                                            ";
static_assert(kErrorBlanks.size() == 44);

// Throws directly instead of going through step: fail would call errorlog again for a log that has
// just proved unwritable.
[[noreturn]] void unloggable(const std::string& why) {
  throw EndRun{3, "zemplaro: cannot write the error log: " + why};
}

// The message with which a failure ends the run when it cannot be logged.
std::string endmessage(Sys& sys, int code) {
  const std::string what = stepfilename(sys);
  std::string m = "zemplaro: " + std::string(errormessage(code));
  if (!what.empty()) m += ": " + what;
  return m;
}

}  // namespace

// A number outranks a name. stepon with a name sets stepfile to 0, so a number from an earlier
// step cannot hide it.
std::string stepfilename(Sys& sys) { return sys.stepfile ? sys.files.name(sys.stepfile) : sys.stepname; }

// errlogged is not reset here, though errorlog opens the log only while that count is 0.
void errorsettings(Sys& sys, const std::string& logdir, long errlimit) {
  sys.err.logpath = logdir + "\\zemplaro.err";
  sys.err.errfile = kFileLog;
  sys.err.errlimit = errlimit;
  sys.err.errrow = kErrorRow;
  sys.err.errcol = kErrorCol;
  sys.err.errcount = 0;
}

int errorlog(Sys& sys, int code) {
  ErrorState& e = sys.err;
  ++e.errcount;
  // The count has already gone up, so with a limit of 2 the first and second failures are handled
  // and the third returns 1, neither shown nor logged. A limit of 0 ends the run at the first
  // failure.
  if (e.errlimit == 0 || e.errcount > e.errlimit) return 1;
  Console& con = sys.io.con;
  con.locate(e.errrow, e.errcol);
  con.print(kErrorBlanks, true);
  // A counted-only failure blanks the error line and uses up the limit, but leaves errlogged
  // alone, so a later ordinary failure still finds the log unopened and creates it.
  if (e.trap == TrapMode::kCounted) return 0;
  const std::string line = "Code " + numstr(code) + " " + errormessage(code) + " in " + e.procname.str();
  con.locate(e.errrow, e.errcol);
  con.print(line, true);
  // errlogged doubles as the sign that the log is open. It rises only after a line has been
  // written and flushed; opening again at a later failure would lose the earlier lines.
  if (e.errlogged == 0)
    if (int r = sys.files.openwrite(e.errfile, e.logpath)) unloggable(hostpath(e.logpath) + ": " + errormessage(r));
  // Each line reaches the disk at once: the log must hold what happened
  // also when the run ends abruptly, and a log that cannot be written ends
  // the run.
  int r = sys.files.writeline(e.errfile, line);
  if (r == kOk) r = sys.files.flush(e.errfile);
  if (r != kOk) unloggable(hostpath(e.logpath) + ": " + errormessage(r));
  ++e.errlogged;
  return 0;
}

// Returns only under the ordinary and counted traps, and only below the limit. Code after a failed
// step must therefore be ready both to go on and to be left by a throw.
void fail(Sys& sys, int code) {
  switch (sys.err.trap) {
    case TrapMode::kSkip:
      throw SkipGroup{};
    case TrapMode::kNone:
      throw EndRun{3, endmessage(sys, code)};
    case TrapMode::kOrdinary:
    case TrapMode::kCounted:
      // After wrapup has reset sys.err, enter arms the ordinary trap again but there is no log
      // path, so a failure ends the run here with status 3.
      if (sys.err.errfile == 0 || sys.err.logpath.empty()) throw EndRun{3, endmessage(sys, code)};
      if (errorlog(sys, code) == 1)
        throw EndRun{2, "zemplaro: stopped after " + std::to_string(sys.err.errlimit) +
                            " failures; see " + hostpath(sys.err.logpath)};
      return;
  }
}

void failon(Sys& sys, std::string_view name, int code) {
  stepon(sys, name);
  fail(sys, code);
}

// stepon is always true; the && only makes sure the file is recorded before the call whose failure
// may have to name it.
bool openin(Sys& sys, int num, std::string_view name) {
  return stepon(sys, num) && step(sys, sys.files.openread(num, name));
}
bool openout(Sys& sys, int num, std::string_view name) {
  return stepon(sys, num) && step(sys, sys.files.openwrite(num, name));
}
bool openreplacement(Sys& sys, int num, std::string_view name) {
  return stepon(sys, num) && step(sys, sys.files.openreplacement(num, name));
}
bool opensource(Sys& sys, int num, std::string_view name, std::unique_ptr<ByteSource> source) {
  return stepon(sys, num) && step(sys, sys.files.opensource(num, std::move(source), name));
}
bool fileidentity(Sys& sys, int num, FileIdentity& id) { return stepon(sys, num) && step(sys, sys.files.identity(num, id)); }
bool pathidentity(Sys& sys, std::string_view name, FileIdentity& id) {
  stepon(sys, name);
  if (name.empty()) return step(sys, kBadFileName);
  return step(sys, sys.io.fs.identity(hostpath(name), id));
}
bool readline(Sys& sys, int num, std::string& line) {
  return stepon(sys, num) && step(sys, sys.files.readline(num, line));
}
bool copylines(Sys& sys, int num, int from) {
  return stepon(sys, num) && step(sys, sys.files.copylines(num, from));
}

long long filelength(Sys& sys, int num) {
  long long len = 0;
  step(sys, sys.files.length(num, len));
  return len;
}

bool appendfrom(Sys& sys, int num, int from, long long offset) {
  return stepon(sys, num) && step(sys, sys.files.appendfrom(num, from, offset));
}
bool truncatefile(Sys& sys, int num, long long length) {
  return stepon(sys, num) && step(sys, sys.files.truncate(num, length));
}

// Leaves stepfile and stepname as they are, so closing several files does not change which file an
// ending message names.
void closefile(Sys& sys, int num) { step(sys, sys.files.close(num)); }

// Ignores the code, so nothing is thrown while another exception is already leaving the procedure.
void dropfile(Sys& sys, int num) { sys.files.close(num); }

void dropfiles(Sys& sys) {
  for (int n = 1; n <= DosFiles::kMaxNumber; ++n) dropfile(sys, n);
}

// `whole` is only ever turned false, so the caller sets it to true before its loop. If fail
// throws, it keeps its value.
bool moretoread(Sys& sys, int num, bool& whole) {
  bool end = true;
  if (int r = sys.files.atend(num, end)) {
    fail(sys, r);
    whole = false;
    return false;
  }
  return !end;
}

// Stops one short of kMaxNumber, where dropfiles includes it: that number is the log's, which must
// stay open to take the failures of these closes.
void closeall(Sys& sys) {
  for (int n = 1; n < DosFiles::kMaxNumber; ++n) closefile(sys, n);
}

bool deletefile(Sys& sys, std::string_view name) {
  stepon(sys, name);
  if (name.empty()) return step(sys, kBadFileName);
  return step(sys, sys.io.fs.remove(hostpath(name)));
}

bool flushfile(Sys& sys, int num) { return stepon(sys, num) && step(sys, sys.files.sync(num)); }

bool flushdir(Sys& sys, std::string_view dir) {
  stepon(sys, dir);
  return step(sys, sys.io.fs.syncdir(dir.empty() ? std::string() : hostpath(dir)));
}

bool flushall(Sys& sys, std::string_view dir) {
  stepon(sys, dir);
  return step(sys, sys.io.fs.syncall(dir.empty() ? std::string() : hostpath(dir)));
}

bool renamefile(Sys& sys, std::string_view from, std::string_view to) {
  stepon(sys, to);
  if (from.empty() || to.empty()) return step(sys, kBadFileName);
  return step(sys, sys.io.fs.rename(hostpath(from), hostpath(to)));
}

// False has two meanings here: with `taken` true nothing was counted or logged, otherwise the
// failure was trapped. `taken` is cleared before the name check so that an early return leaves no
// old answer in it.
bool renamefile(Sys& sys, std::string_view from, std::string_view to, bool& taken) {
  stepon(sys, to);
  taken = false;
  if (from.empty() || to.empty()) return step(sys, kBadFileName);
  const int r = sys.io.fs.rename(hostpath(from), hostpath(to));
  taken = r == kFileAlreadyExists;
  return taken ? false : step(sys, r);
}

bool replacefile(Sys& sys, std::string_view from, std::string_view to) {
  stepon(sys, to);
  if (from.empty() || to.empty()) return step(sys, kBadFileName);
  return step(sys, sys.io.fs.replace(hostpath(from), hostpath(to)));
}

bool changedir(Sys& sys, std::string_view dir) {
  stepon(sys, dir);
  if (dir.empty()) return step(sys, kPathNotFound);
  return step(sys, sys.io.fs.chdir(hostpath(dir)));
}

bool checkwritable(Sys& sys, std::string_view name) {
  stepon(sys, name);
  return step(sys, sys.io.fs.writable(hostpath(name)));
}

// The identity is asked of the open handle, not of the name, so a file put under the name in the
// meantime is noticed. An identity that cannot be read counts as a mismatch. On success the caller
// owns the handle and has to close it.
bool openhandle(Sys& sys, std::string_view name, const FileIdentity& expected, int& handle) {
  stepon(sys, name);
  handle = -1;
  if (!step(sys, sys.io.fs.open(hostpath(name), OpenMode::kRead, handle))) return false;
  FileIdentity now;
  if (sys.io.fs.identity(handle, now) != kOk || now != expected) {
    sys.io.fs.close(handle);
    handle = -1;
    return false;
  }
  return true;
}

bool startprogram(Sys& sys, std::string_view name) {
  stepon(sys, name);
  sys.io.con.present();
  sys.io.con.release();
  // Said before the program is replaced, or never.
  if (!sys.note.empty()) {
    std::fprintf(stderr, "%s\n", sys.note.c_str());
    // If the replacement fails and the run ends by EndRun, zemplaro puts sys.note before its
    // message; clearing it here keeps the note from being told twice.
    sys.note.clear();
  }
  if (const std::string hidden = hiddennote(sys); !hidden.empty()) std::fprintf(stderr, "%s\n", hidden.c_str());
  std::fflush(stderr);
  return step(sys, sys.io.exec.replace(hostpath(name)));
}

// Uses sys.logname, not sys.err.logpath, because wrapup empties sys.err before the program is
// replaced.
std::string hiddennote(Sys& sys) {
  const Console::Hidden h = sys.io.con.takehidden();
  if (!h) return {};
  return "zemplaro: the screen did not fit the " + std::to_string(h.cols) + " x " + std::to_string(h.rows) +
         " terminal (it reached column " + std::to_string(h.drawncols) + " and row " + std::to_string(h.drawnrows) +
         "), so part of it was hidden; failures, if any, are in " +
         (sys.logname.empty() ? std::string("zemplaro.err") : sys.logname);
}

bool shell(Sys& sys, std::string_view cmdline) { return step(sys, sys.io.shell.run(cmdline)); }

bool listfiles(Sys& sys, std::vector<std::string>& names) {
  // The empty name drops the file of the step before, so a failure to list is not blamed on it.
  stepon(sys, "");
  return step(sys, sys.io.fs.listfiles(names, ""));
}

void cls(Sys& sys) { sys.io.con.cls(); }
void color(Sys& sys, int fg) { sys.io.con.color(fg); }
void locate(Sys& sys, int row, int col) { sys.io.con.locate(row, col); }
void print(Sys& sys, std::string_view text, bool newline) { sys.io.con.print(text, newline); }

void printat(Sys& sys, int row, int col, std::string_view text) {
  sys.io.con.locate(row, col);
  sys.io.con.print(text, true);
}

void present(Sys& sys) { sys.io.con.present(); }

void waitkey(Sys& sys) {
  if (sys.io.con.shown() && sys.io.kbd.interactive()) sys.io.kbd.waitkey();
}

// Both sides are compared as host paths, and a name that is no link comes back exactly as given,
// without a round trip through dospath.
std::string linkedfile(Sys& sys, const std::string& name) {
  std::string target;
  if (name.empty() || sys.io.fs.linktarget(hostpath(name), target) != kOk || target == hostpath(name)) return name;
  return dospath(target);
}

bool irregular(Sys& sys, std::string_view name) {
  return !name.empty() && sys.io.fs.isfile(hostpath(name)) == kPathFileAccessError;
}

// Not the opposite of fileat: for a directory both are false, and so they are for a path that
// fails with some other code.
bool nothingat(Sys& sys, std::string_view name) {
  if (name.empty()) return false;
  const int r = sys.io.fs.isfile(hostpath(name));
  return r == kFileNotFound || r == kPathNotFound;
}

bool fileat(Sys& sys, std::string_view name) { return sys.io.fs.isfile(hostpath(name)) == kOk; }

// linktarget gives back the path itself when no link stands there, hence the comparison with
// `host`.
bool plainfileat(Sys& sys, std::string_view name) {
  const std::string host = hostpath(name);
  std::string target;
  return sys.io.fs.isfile(host) == kOk && sys.io.fs.linktarget(host, target) == kOk && target == host;
}

bool peekat(Sys& sys, int num, long long offset, char* buf, std::size_t n, std::size_t& got) {
  return sys.files.readat(num, offset, buf, n, got) == kOk;
}

void holdscratch(Sys& sys, std::string_view name) { sys.io.fs.scratch(hostpath(name), true); }
void keepscratch(Sys& sys, std::string_view name) { sys.io.fs.scratch(hostpath(name), false); }

bool realhost(Sys& sys, const std::string& host, std::string& real) { return sys.io.fs.realpath(host, real) == kOk; }

bool hostentries(Sys& sys, const std::string& dir, std::string_view prefix, std::vector<DirEntry>& found) {
  return sys.io.fs.entries(dir, prefix, found) == kOk;
}

// Takes a host path as it is, without hostpath, and drops the result code.
void removehost(Sys& sys, const std::string& host) { sys.io.fs.remove(host); }
void rmdirhost(Sys& sys, const std::string& host) { sys.io.fs.rmdir(host); }

}  // namespace zem
