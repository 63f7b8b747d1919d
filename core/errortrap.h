// The error trap: the one place every failing step goes through.
//
// Ordinary trap: the failure is shown on the error line and appended to the
// error log, and the program goes on with the next step (the failed step has
// no effect). Skip trap: the group file being presorted or opened is
// abandoned (SkipGroup is thrown to the pass). Limit: the failure after
// `errlimit` ends the program (EndRun).
//
// The steps below are the program's statements with the trap built in: each
// returns whether it succeeded, and on failure has already been trapped, so a
// procedure can be written as its plain sequence of steps. They are the one
// route from a procedure to the platform: the questions at the end, whose
// failure is an answer, go the same way.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runstate.h"
#include "core/sys.h"
#include "platform/doscodes.h"

namespace zem {

// Thrown by the skip trap; caught by the group-file pass.
struct SkipGroup {};

// Ends the program: `status` 0 for an orderly end, non-zero with a message
// for standard error otherwise.
struct EndRun {
  int status;
  std::string message;
};

// The error settings of a run: the error log "zemplaro.err" in `logdir`
// under its file number, the error line, no failure counted yet, and the run
// ended by the failure after `errlimit`. The trap's mode is left as it is.
inline constexpr long kErrLimit = 1000000;
void errorsettings(Sys& sys, const std::string& logdir, long errlimit = kErrLimit);

// Logs one failure: 0 = go on, 1 = end the program. The error log is created
// anew at the first failure written to it; one that is only counted (the
// counted-only trap) leaves it as it is. Throws EndRun when the error log
// cannot be opened or written.
int errorlog(Sys& sys, int code);

// The file the step under way works on: the name its number was opened
// with, or the name it was given; empty when there is none.
std::string stepfilename(Sys& sys);

// Traps a failure of the current step.
void fail(Sys& sys, int code);
// Traps a failure that a procedure finds itself, as a failing step on the
// file `name` would be trapped.
void failon(Sys& sys, std::string_view name, int code);

// Entry of a procedure: sets procname and, unless told not to, arms the
// ordinary trap (which also ends the skip trap). The counted-only trap is
// not ended by a procedure entered under it: the caller that holds it ends it.
inline void armordinary(Sys& sys) {
  if (sys.err.trap != TrapMode::kCounted) sys.err.trap = TrapMode::kOrdinary;
}
inline void setskip(Sys& sys) { sys.err.trap = TrapMode::kSkip; }

// Holds the counted-only trap for as long as it lives, for a call whose
// writes have nowhere to go (the subject parser's rewritten line while the
// presort runs, when no rewritten copy is open); the ordinary trap is armed
// when it ends.
class CountedOnly {
 public:
  explicit CountedOnly(Sys& sys) : sys_(sys) { sys_.err.trap = TrapMode::kCounted; }
  ~CountedOnly() { sys_.err.trap = TrapMode::kOrdinary; }
  CountedOnly(const CountedOnly&) = delete;
  CountedOnly& operator=(const CountedOnly&) = delete;

 private:
  Sys& sys_;
};
template <std::size_t N>
inline void enter(Sys& sys, const char (&name)[N], bool arm = true) {
  sys.err.procname = name;
  if (arm) armordinary(sys);
}
inline void enter(Sys& sys, std::string name, bool arm = true) {
  sys.err.procname = std::move(name);
  if (arm) armordinary(sys);
}

// A step's outcome: true when it succeeded; a failure has been trapped.
inline bool step(Sys& sys, int code) {
  if (code == kOk) return true;
  fail(sys, code);
  return false;
}

// The file a step works on, by number or by name: the one named should its
// failure end the run. Always true, to stand in front of the step.
inline bool stepon(Sys& sys, int num) {
  sys.stepfile = num;
  return true;
}
inline bool stepon(Sys& sys, std::string_view name) {
  sys.stepfile = 0;
  sys.stepname.assign(name);
  return true;
}

// --- file steps ------------------------------------------------------------
bool openin(Sys& sys, int num, std::string_view name);
bool openout(Sys& sys, int num, std::string_view name);
// Opens for output a file that is to replace another once it is complete.
bool openreplacement(Sys& sys, int num, std::string_view name);
// Opens a number for reading from a byte source in place of a file.
bool opensource(Sys& sys, int num, std::string_view name, std::unique_ptr<ByteSource> source);
// The identity of the file open under a number, and of a named file.
bool fileidentity(Sys& sys, int num, FileIdentity& id);
bool pathidentity(Sys& sys, std::string_view name, FileIdentity& id);
// Records the file open under a number, or a named file, as a result this
// run wrote (Sys::written).
inline void recordresult(Sys& sys, int num) {
  FileIdentity id;
  if (fileidentity(sys, num, id)) sys.written.add(id);
}
inline void recordresult(Sys& sys, std::string_view name) {
  FileIdentity id;
  if (pathidentity(sys, name, id)) sys.written.add(id);
}
bool readline(Sys& sys, int num, std::string& line);
// The line as a view, valid until the next read or close of the number.
inline bool readline(Sys& sys, int num, std::string_view& line) {
  return stepon(sys, num) && step(sys, sys.files.readline(num, line));
}
inline bool writeline(Sys& sys, int num, std::string_view text) {
  return stepon(sys, num) && step(sys, sys.files.writeline(num, text));
}
// The rest of the long line read last under a number, in pieces; an empty
// piece: nothing is left of it.
inline bool readrest(Sys& sys, int num, std::string_view& piece) {
  return stepon(sys, num) && step(sys, sys.files.readrest(num, piece));
}
// Writes bytes as they are, no line end added.
inline bool writebytes(Sys& sys, int num, std::string_view bytes) {
  return stepon(sys, num) && step(sys, sys.files.writebytes(num, bytes));
}
// Reads up to `n` bytes at `offset` of the file open under a number, its
// read position left alone; `got` says how many.
inline bool readat(Sys& sys, int num, long long offset, char* buf, std::size_t n, std::size_t& got) {
  return stepon(sys, num) && step(sys, sys.files.readat(num, offset, buf, n, got));
}
// Appends the lines still to be read from the file `from` to the file `num`,
// as reading and writing them one by one would; stops at the first failure.
bool copylines(Sys& sys, int num, int from);
// The end-of-file test; a failed test counts as the end of the file, so a
// loop over a file that is not open ends.
inline bool atend(Sys& sys, int num) {
  bool end = true;
  return !step(sys, sys.files.atend(num, end)) || end;
}
// Whether a file was read whole: it is really at its end (unlike atend, a
// failed test is not the end).
inline bool atrealend(Sys& sys, int num) {
  bool end = false;
  return sys.files.atend(num, end) == kOk && end;
}
// The end-of-file test of a file that must be read whole: whether there is
// more to read. A failed test is trapped and ends a loop as the end would,
// and `whole` turns false: the file was not read whole.
bool moretoread(Sys& sys, int num, bool& whole);
// Whether everything written under a number reached its files: nothing has
// been lost on it (a failed write or flush, or a write to a file whose
// opening failed) since its count was reset. Reset the count before the
// first file, ask after the last close.
inline bool nonelost(Sys& sys, int num) { return sys.files.lost(num) == 0; }
inline void resetlost(Sys& sys, int num) { sys.files.resetlost(num); }
// Files written under the number are closed behind, or not (DosFiles::closebehind).
inline void closebehind(Sys& sys, int num, bool on) { sys.files.closebehind(num, on); }
long long filelength(Sys& sys, int num);
inline long long fileposition(Sys& sys, int num) {
  long long pos = 0;
  step(sys, sys.files.position(num, pos));
  return pos;
}
void closefile(Sys& sys, int num);
// Appends the bytes of the file open for reading under `from`, from
// `offset` on, to the file `num` as they are; cuts the file `num` back to
// `length` bytes.
bool appendfrom(Sys& sys, int num, int from, long long offset);
bool truncatefile(Sys& sys, int num, long long length);
// Closes a number where no failure may be trapped: on the way out of a
// procedure that a throw leaves, and at the reset that forgets the run; a
// failure there is forgotten with it. dropfiles closes every number, the
// error log's too.
void dropfile(Sys& sys, int num);
void dropfiles(Sys& sys);
// Flushes to stable storage: the file open under a number (what is buffered
// first; a failure counts as lost, as a failed write does); the names of a
// directory ("" the working one); everything written to the file system of
// a directory, in one call.
bool flushfile(Sys& sys, int num);
bool flushdir(Sys& sys, std::string_view dir);
bool flushall(Sys& sys, std::string_view dir);
// Closes every open file but the error log.
void closeall(Sys& sys);
bool deletefile(Sys& sys, std::string_view name);
bool renamefile(Sys& sys, std::string_view from, std::string_view to);
// The same, but a `to` that is taken (58) is no failure: `taken` says so,
// and another name can be tried.
bool renamefile(Sys& sys, std::string_view from, std::string_view to, bool& taken);
// Puts `from` in the place of `to` in one atomic step.
bool replacefile(Sys& sys, std::string_view from, std::string_view to);
bool changedir(Sys& sys, std::string_view dir);
// Fails (75) when the file may not be deleted or replaced, 53 when it is missing.
bool checkwritable(Sys& sys, std::string_view name);
// Opens the named file on a host handle of its own, for a byte source that
// reads it by positioned reads; fails as openin does. False, with nothing
// trapped and nothing open, when it is not the file `expected`.
bool openhandle(Sys& sys, std::string_view name, const FileIdentity& expected, int& handle);
// Replaces the program by the executable `name`; returns only when that failed.
bool startprogram(Sys& sys, std::string_view name);
// The line for standard error when a terminal too small for the screen hid
// part of it (failures shown on it may have gone unseen), naming the error
// log; empty when nothing was hidden, and once it was told.
std::string hiddennote(Sys& sys);
bool shell(Sys& sys, std::string_view cmdline);
// The names of the files in the working directory.
bool listfiles(Sys& sys, std::vector<std::string>& names);

// --- in the buffers ---------------------------------------------------------
// The file layer's work in its own buffers: no system call, and no failure
// to trap. The pass and the presort ask these once a line, or move runs of
// lines with them.

// Whether a file is open under the number.
inline bool isopen(Sys& sys, int num) { return sys.files.isopen(num); }
// Whether the line read last under a number is the head of a long line
// (DosFiles::longline).
inline bool longline(Sys& sys, int num) { return sys.files.longline(num); }
// The position under a number, as fileposition gives it but without a
// trap: `pos` is left as it is when the number is not open.
inline void filepos(Sys& sys, int num, long long& pos) { sys.files.position(num, pos); }
// Moves the lines that follow in the read buffer of `from` to `to` while
// `take` takes them, until the read position reaches `until`
// (DosFiles::movelines); the number of lines moved.
template <class Take>
inline long long movelines(Sys& sys, int from, int to, long long until, Take&& take, std::string_view& last) {
  return sys.files.movelines(from, to, until, std::forward<Take>(take), last);
}
// Reads past the lines in the read buffer that begin with none of
// `prefixes`, until the read position reaches `until` (DosFiles::skipto);
// the number of lines passed.
inline long long skipto(Sys& sys, int num, long long until, std::initializer_list<std::string_view> prefixes,
                        long long& bare) {
  return sys.files.skipto(num, until, prefixes, bare);
}
// The file written under a number is compared, while it is written, with
// the file `name` ("" ends the comparison); after its close, samebytes says
// whether the two hold the same bytes.
inline void comparewith(Sys& sys, int num, std::string_view name) { sys.files.compare(num, name); }
inline bool samebytes(Sys& sys, int num) { return sys.files.same(num); }

// --- screen steps ----------------------------------------------------------
void cls(Sys& sys);
void color(Sys& sys, int fg);
// Writes text at row, column and ends the line.
void printat(Sys& sys, int row, int col, std::string_view text);
// Writes text at the cursor, ending the line unless told not to.
void print(Sys& sys, std::string_view text, bool newline = true);
void locate(Sys& sys, int row, int col);
// Puts everything drawn so far on the terminal.
void present(Sys& sys);
// Waits for one key where someone can answer: the screen is shown and the
// keyboard is a terminal.
void waitkey(Sys& sys);

// --- questions to the host -------------------------------------------------
// Host calls whose failure is an answer (no link, no such path), or of no
// concern to the run (a tidy-up that leaves things as they are): they trap
// nothing. Names are DOS names, unless a host path is asked for.

// The file a name stands for: where a symbolic link stands under it, the
// file it points to; else the name itself.
std::string linkedfile(Sys& sys, const std::string& name);
// Whether something other than a regular file stands under the name (a
// FIFO, a device, a socket, a directory).
bool irregular(Sys& sys, std::string_view name);
// Whether nothing at all stands under the name (nor does its directory).
bool nothingat(Sys& sys, std::string_view name);
// Whether a regular file stands under the name; whether one stands there
// that is no symbolic link.
bool fileat(Sys& sys, std::string_view name);
bool plainfileat(Sys& sys, std::string_view name);
// A positioned read (as readat) whose failure tells only that nothing was read.
bool peekat(Sys& sys, int num, long long offset, char* buf, std::size_t n, std::size_t& got);
// The file `name` is scratch, removed should a signal end the run, until it
// is kept.
void holdscratch(Sys& sys, std::string_view name);
void keepscratch(Sys& sys, std::string_view name);
// The real path of the host path `host` (links and dot entries resolved);
// whether anything has that name.
bool realhost(Sys& sys, const std::string& host, std::string& real);
// The entries of the host directory `dir` whose names begin with `prefix`;
// whether the directory could be read.
bool hostentries(Sys& sys, const std::string& dir, std::string_view prefix, std::vector<DirEntry>& found);
// Removes a host file or empty host directory, if it can.
void removehost(Sys& sys, const std::string& host);
void rmdirhost(Sys& sys, const std::string& host);

}  // namespace zem
