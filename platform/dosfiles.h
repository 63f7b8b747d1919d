// DOS files by number over a FileSystem: a number (1 to 255) is opened for
// reading or writing a named file, lines are read from it and written to it,
// and it is closed. Names are DOS names (dosnames.h). Lines end at LF (a CR
// right before it goes with it); every line written ends with CR LF; every
// other byte is kept. Every call returns 0 or a DOS failure code.
//
// The table holds a record for each number in use, an OpenFile
// (openfile.h): its host file, buffers, position, lost count and background
// I/O. The table checks the numbers, makes the records, and keeps what spans
// two numbers: the long line whose head a write completes.
//
// Long lines. Memory does not grow with the length of a line: a line of more
// than kLineHead bytes (without its line end) is delivered as its head, its
// first kLineHead bytes; the rest stays in the file until it is asked for:
//  - Writing the head as it was delivered (the very view readline gave, to
//    writeline or writebytes of any number) writes the whole line there:
//    the head, then the rest read in pieces, then the line end; so the line
//    is whole before anything written after it.
//  - readrest gives the rest in pieces, for a reader that looks at it all.
//  - Otherwise the next read of the number (or end-of-file test) skips the
//    rest: the head is all anyone saw of the line.
// longline tells whether the line read last is such a head. Every test the
// classifier makes looks at a prefix or only ever accepts a short line; so
// that a head cannot pass such a test as a short line would where the whole
// line does not, the head of a line that goes on in blanks (as far as
// kLineHead) and then in something else shows that first other byte as its
// last (what is written is the line's own bytes all the same).
//
// Threads. Every call of DosFiles is made on the program's own thread; so
// are the FileSystem calls it makes itself. A number's transfer thread
// (transfer.h) calls only read, write, startwriteout and close of the
// FileSystem, on that number's host file and its second buffer, between the
// start of a transfer and the settle that waits for it (the number's next
// read past its buffer, write past its buffer, close or opening). The
// releasing thread of the host file system (releaser.h) only closes
// descriptors given up by a deletion or replacement. So a FileSystem takes
// those calls on different files from several threads at once, and every
// other call from the program's thread alone.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bytesource.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"
#include "platform/filesys.h"
#include "platform/openfile.h"

namespace zem {

class DosFiles {
 public:
  static constexpr int kMaxNumber = 255;
  // The most of a line that readline delivers at once (see Long lines).
  static constexpr std::size_t kLineHead = OpenFile::kLineHead;

  explicit DosFiles(FileSystem& fs) : fs_(fs) {}
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  FileSystem& fs() { return fs_; }

  // Every call returns 0 or the DOS failure code.
  int openread(int num, std::string_view name);
  int openwrite(int num, std::string_view name);
  // Opens a file that is to take another's place once written: created new
  // (a stale one of that name is removed, one that a running program holds
  // refused with 75; see OpenMode::kCopy), and what is written is started on
  // its way to the disk while the writing goes on.
  int openreplacement(int num, std::string_view name);
  // Opens a number for reading from `source` in place of a host file: lines,
  // end test, length and position are those of a file that holds the
  // source's bytes. The number owns the source until it is closed; name()
  // gives `name`. readat and identity refuse the number (54).
  int opensource(int num, std::unique_ptr<ByteSource> source, std::string_view name);
  // The identity of the file open under a number.
  int identity(int num, FileIdentity& id);
  // 62 when the file is at its end; the line keeps what it held then. A long
  // line gives its head (a copy: written, it is only the head).
  int readline(int num, std::string& line);
  // The same, the line given as a view that stays valid until the next call
  // that reads, tests the end of or closes this number.
  inline int readline(int num, std::string_view& line);
  // Whether the line read last from the number is the head of a long line
  // whose rest has not been read yet.
  bool longline(int num) const {
    const OpenFile* f = record(num);
    return f && f->longline();
  }
  // The next piece of the rest of the long line read last (valid until the
  // next call on the number); empty once the rest has been read, and at once
  // for a line that is not long. CR LF ends the rest as it ends a line.
  int readrest(int num, std::string_view& piece);
  inline int writeline(int num, std::string_view text);
  // Reads up to n bytes at `offset` of a number open for reading, as many as
  // the file holds there (got < n only at its end); the lines read and the
  // position stay as they are.
  int readat(int num, long long offset, char* buf, std::size_t n, std::size_t& got);
  // Appends the bytes as they are (no line end added), counting lost data
  // like writeline.
  int writebytes(int num, std::string_view bytes);
  // Appends the bytes of the number `from` (open for reading a host file)
  // from `offset` to its end to the number `num`, as they are, in blocks.
  int appendfrom(int num, int from, long long offset);
  // Cuts the file being written under a number back to its first `length`
  // bytes (no more than it holds); what is written next follows them.
  int truncate(int num, long long length);
  // Appends every line still to be read from the number `from` to the
  // number `num`, as readline and writeline one after the other would (each
  // line ended with CR LF); stops at the first failure, with its code. Runs
  // of lines that end with CR LF already go across as they are.
  int copylines(int num, int from);
  // Moves the lines that follow in the read buffer of `from` into the write
  // buffer of `num` as they are, for as long as each ends with CR LF, is no
  // long line, fits the write buffer and `take(line)` (the line without its line end) says
  // so; stops before the first other line, or once the read position has
  // reached `until`. Makes no system call and cannot fail: whatever is left
  // is read and written as usual. The number of lines moved; `last` is the
  // last of them, valid as a line that readline gave.
  template <class Take>
  long long movelines(int from, int num, long long until, Take&& take, std::string_view& last) {
    OpenFile* in = reading(from);
    OpenFile* out = writing(num);
    return in && out ? in->movelines(*out, until, take, last) : 0;
  }
  // Reads past the lines that follow in the read buffer of `num` for as long
  // as each is no long line and `take(line, crlf)` (the line without its
  // line end; whether that was CR LF) says so; stops before the first other
  // line, or once the read position has reached `until`. Makes no system call
  // and cannot fail; the number of lines read.
  template <class Take>
  long long skiplines(int num, long long until, Take&& take) {
    OpenFile* in = reading(num);
    return in ? in->skiplines(until, take) : 0;
  }
  // Reads past the lines that follow in the read buffer of `num` where
  // skiplines would with a take that refuses every line beginning with one
  // of the `prefixes` (none empty, none with CR or LF): up to the first such
  // line or long line, up to a line that the bytes read do not end, or once
  // the read position has reached `until`. The line ends are found 64 bytes
  // at a time and no call is made per line: a line is compared with the
  // prefixes only where it begins with the first byte of one. `bare` is the
  // number of lines read past that end with a bare LF (no CR before it).
  // Makes no system call and cannot fail; the number of lines read.
  long long skipto(int num, long long until, std::initializer_list<std::string_view> prefixes, long long& bare) {
    bare = 0;
    OpenFile* in = reading(num);
    return in ? in->skipto(until, prefixes, bare) : 0;
  }
  inline int atend(int num, bool& end);
  // The file's length in bytes (for a file being written, what was written).
  int length(int num, long long& len);
  // Bytes read so far (the lines delivered and their line ends) or written.
  int position(int num, long long& pos) {
    const OpenFile* f = opened(num);
    if (!f) return kBadFileNameOrNumber;
    pos = f->position();
    return kOk;
  }
  // Writes out what is buffered for a number being written.
  int flush(int num);
  // Writes out what is buffered and flushes the file to stable storage
  // (FileSystem::syncdata); a failure is counted as lost, as a failed write.
  int sync(int num);
  // Closing a number that is not open is no failure (but see closebehind).
  int close(int num);
  // From now on, or until told otherwise, files written under `num` are
  // closed behind: close hands what is still buffered to the number's own
  // thread, which writes it and closes the file, and returns at once. A
  // failure there is counted as lost and returned by the next close of the
  // number, which waits for it also when the number is not open then. A file
  // opened under the number meanwhile is not the one being closed, or waits
  // for it.
  void closebehind(int num, bool on) {
    if (valid(num)) make(num).closebehind(on);
  }
  // Compares what is written under a number open for writing, from now
  // on, with the file `name` as it goes to the disk: block by block, as each
  // block leaves the buffer, so that nothing written is read back and no
  // file is held in memory. Once the number is closed, same() tells whether
  // the file written holds exactly the bytes of `name`, with nothing lost
  // on the way. A file under comparison is closed at once, not behind. An
  // empty name ends the comparison. A file part of which has gone to the
  // disk already, or a `name` that cannot be opened, is simply not the same.
  int compare(int num, std::string_view name) {
    OpenFile* f = writing(num);
    if (!f) return kBadFileNameOrNumber;
    return f->compare(name.empty() ? std::string() : hostpath(name));
  }
  bool same(int num) const {
    const OpenFile* f = record(num);
    return f && f->same();
  }
  bool isopen(int num) const { return opened(num) != nullptr; }
  // The host path a number was last opened with.
  std::string name(int num) const {
    const OpenFile* f = record(num);
    return f ? f->name() : std::string();
  }

  // Data lost on a number: writes that failed, a failed flush, or writes
  // to a number whose opening for writing failed. Counted until reset.
  long long lost(int num) const {
    const OpenFile* f = record(num);
    return f ? f->lost() : 0;
  }
  void resetlost(int num) {
    if (OpenFile* f = record(num)) f->resetlost();
  }

 private:
  static bool valid(int num) { return num >= 1 && num <= kMaxNumber; }
  // The record of a number, or null when it has none (yet).
  OpenFile* record(int num) const { return valid(num) ? files_[num].get() : nullptr; }
  OpenFile& make(int num) {
    if (!files_[num]) files_[num] = std::make_unique<OpenFile>(fs_);
    return *files_[num];
  }
  // The record of a number that is open (for reading, for writing), or null.
  OpenFile* opened(int num) const {
    OpenFile* f = record(num);
    return f && f->isopen() ? f : nullptr;
  }
  OpenFile* reading(int num) const {
    OpenFile* f = record(num);
    return f && f->reading() ? f : nullptr;
  }
  OpenFile* writing(int num) const {
    OpenFile* f = record(num);
    return f && f->writing() ? f : nullptr;
  }
  // A number's long line is no longer to be completed by a write.
  void droplong(int num) {
    if (longfrom_ == num) longview_ = nullptr;
  }
  int open(int num, std::string_view name, OpenMode mode, bool replacement = false);
  int readlinespill(int num, std::string_view& line);
  int atendfill(int num, bool& end);
  // Appends bytes, and CR LF when `endline`, to the number `num`.
  int put(int num, std::string_view bytes, bool endline);
  // Writes the long line whose head `longview_` is to `num`: head, rest,
  // and with `endline` CR LF.
  int putlong(int num, bool endline);

  FileSystem& fs_;
  std::array<std::unique_ptr<OpenFile>, kMaxNumber + 1> files_{};
  // The head of the long line read last, as delivered, and its number: a
  // write of exactly that view writes the whole line. Null when there is none.
  const char* longview_ = nullptr;
  std::size_t longsize_ = 0;
  int longfrom_ = 0;
};

inline int DosFiles::readline(int num, std::string_view& line) {
  if (OpenFile* f = reading(num); f && f->quickline(line)) return kOk;
  return readlinespill(num, line);
}

inline int DosFiles::writeline(int num, std::string_view text) {
  if (text.data() != longview_)
    if (OpenFile* f = writing(num)) return f->writeline(text);
  return put(num, text, true);
}

inline int DosFiles::atend(int num, bool& end) {
  if (OpenFile* f = reading(num); f && f->unread()) {
    end = false;
    return kOk;
  }
  return atendfill(num, end);
}

}  // namespace zem
