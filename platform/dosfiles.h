// DOS files by number over a FileSystem: a number (1 to 255) is opened for
// reading or writing a named file, lines are read from it and written to it,
// and it is closed. Names are DOS names (dosnames.h). Lines end at LF (a CR
// right before it goes with it); every line written ends with CR LF; every
// other byte is kept. Every call returns 0 or a DOS failure code.
//
// What a number holds is one record, its slot: the host file, the buffer
// lines are read from or written into, the state of a long line being read,
// the data lost on it, and its background I/O (background.h).
//
// Buffers. Reading and writing go through 1 MB buffers: no system call and no
// allocation per line once a file is under way (the line ends are found 64
// bytes at a time, linescan.h). A large file is read ahead and written behind
// by the number's own transfer thread, into and out of its second buffer.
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
#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/background.h"
#include "platform/bytesource.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"
#include "platform/filesys.h"
#include "platform/linescan.h"
#include "platform/pagebuffer.h"

namespace zem {

class DosFiles {
 public:
  static constexpr int kMaxNumber = 255;
  // The most of a line that readline delivers at once (see Long lines).
  static constexpr std::size_t kLineHead = 64 * 1024;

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
    const Slot* s = valid(num) ? slots_[num].get() : nullptr;
    return s && s->rest;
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
  long long movelines(int from, int num, long long until, Take&& take, std::string_view& last);
  // Reads past the lines that follow in the read buffer of `num` for as long
  // as each is no long line and `take(line, crlf)` (the line without its
  // line end; whether that was CR LF) says so; stops before the first other
  // line, or once the read position has reached `until`. Makes no system call
  // and cannot fail; the number of lines read.
  template <class Take>
  long long skiplines(int num, long long until, Take&& take);
  // Reads past the lines that follow in the read buffer of `num` where
  // skiplines would with a take that refuses every line beginning with one
  // of the `prefixes` (none empty, none with CR or LF): up to the first such
  // line or long line, up to a line that the bytes read do not end, or once
  // the read position has reached `until`. The line ends are found 64 bytes
  // at a time and no call is made per line: a line is compared with the
  // prefixes only where it begins with the first byte of one. `bare` is the
  // number of lines read past that end with a bare LF (no CR before it).
  // Makes no system call and cannot fail; the number of lines read.
  long long skipto(int num, long long until, std::initializer_list<std::string_view> prefixes, long long& bare);
  inline int atend(int num, bool& end);
  // The file's length in bytes (for a file being written, what was written).
  int length(int num, long long& len);
  // Bytes read so far (the lines delivered and their line ends) or written.
  inline int position(int num, long long& pos);
  // Writes out what is buffered for a number being written.
  int flush(int num);
  // Writes out what is buffered and flushes the file to stable storage
  // (FileSystem::syncdata); a failure is counted as lost, as a failed write.
  int sync(int num);
  // Closing a number that is not open is no failure (but see closebehind).
  int close(int num);
  // From now on, or no longer, files written under `num` are closed behind:
  // close hands what is still buffered to the number's own thread, which
  // writes it and closes the file, and returns at once. A failure there is
  // counted as lost and returned by the next close of the number, which
  // waits for it also when the number is not open then. A file opened under
  // the number meanwhile is not the one being closed, or waits for it.
  void closebehind(int num, bool on) {
    if (!valid(num)) return;
    if (!slots_[num]) slots_[num] = std::make_unique<Slot>();
    slots_[num]->bg.closebehind = on;
  }
  bool isopen(int num) const;
  // The host path a number was last opened with.
  std::string name(int num) const;

  // Data lost on a number: writes that failed, a failed flush, or writes
  // to a number whose opening for writing failed. Counted until reset.
  long long lost(int num) const {
    const Slot* s = valid(num) ? slots_[num].get() : nullptr;
    return s ? s->lost : 0;
  }
  void resetlost(int num) {
    if (Slot* s = valid(num) ? slots_[num].get() : nullptr) s->lost = 0;
  }

 private:
  struct Slot {
    int handle = -1;       // kSourceHandle: read from `source`
    bool writing = false;
    std::unique_ptr<ByteSource> source;
    std::string host;
    PageBuffer buf;
    std::size_t head = 0;  // read: next byte; write: bytes buffered
    std::size_t tail = 0;  // read: bytes in the buffer
    bool exhausted = false;
    long long pos = 0;     // bytes delivered or written
    std::string spill;     // a line that runs over the end of the buffer, or a long line's head
    // A long line's head was delivered and its rest is still to be read, from
    // `head` on. Meanwhile `tail` is held at `head`, so that the quick paths
    // (readline, atend, movelines, copylines) find nothing to read and take
    // the slow ones, which know; the bytes read end at `resttail`.
    bool rest = false;
    std::size_t resttail = 0;
    bool restcr = false;   // a CR at the end of the bytes read, held back: the line may end there
    long long restblanks = 0;  // blanks of the rest read past already (skipblanks)
    std::string look;      // the head as classified, where it differs (see Long lines)
    // The line ends of the 64 bytes of `buf` from `window` on, one bit each:
    // short lines share one look at them. `kNoWindow` when the buffer has
    // changed since.
    std::size_t window = kNoWindow;
    unsigned long long lfbits = 0;
    // Data lost (see lost()), and whether the last opening for writing
    // failed (what is written meanwhile is lost too).
    long long lost = 0;
    bool broken = false;
    Background bg;  // the second buffer and the transfer thread

    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    // The transfer thread may be reading from `source`: it is gone before
    // any member is, whatever their order.
    ~Slot() { bg.transfer.reset(); }
  };

  // So far from any buffer offset that `head - window` is never below 64.
  static constexpr std::size_t kNoWindow = ~std::size_t{0} / 2;
  // The handle of a number open on a byte source: no host file has it.
  static constexpr int kSourceHandle = INT_MAX;

  static bool valid(int num) { return num >= 1 && num <= kMaxNumber; }
  // The slot of a number open for reading or for writing, or null.
  Slot* reading(int num) const {
    Slot* s = valid(num) ? slots_[num].get() : nullptr;
    return s && s->handle >= 0 && !s->writing ? s : nullptr;
  }
  Slot* writing(int num) const {
    Slot* s = valid(num) ? slots_[num].get() : nullptr;
    return s && s->handle >= 0 && s->writing ? s : nullptr;
  }
  // The first LF at or after `head` among the bytes read into the buffer,
  // or null.
  static inline const char* nextlf(Slot& s, std::size_t head);
  int readlinespill(int num, std::string_view& line);
  // Takes up to kLineHead bytes of the line at the read position into
  // `spill`: whether that is the whole line (its end is read past).
  int gather(Slot& s, bool& whole);
  // After kLineHead bytes of a line: whether its end (LF, CR LF, the end of
  // the file) comes next, and then reads past it.
  int endsnext(Slot& s, bool& whole);
  // Reads past the blanks that the rest of a long line begins with,
  // counting them in `restblanks` (readrest gives them back): whether only
  // the line's end comes after them, and else the first other byte.
  int skipblanks(Slot& s, bool& blank, char& other);
  // Skips what is left of a long line's rest.
  int skiprest(int num);
  // Writes the long line whose head `longview_` is to `num`: head, rest,
  // and with `endline` CR LF.
  int putlong(int num, bool endline);
  void holdrest(Slot& s) {
    s.resttail = s.tail;
    s.tail = s.head;
    s.window = kNoWindow;
  }
  int atendfill(int num, bool& end);
  int open(int num, std::string_view name, OpenMode mode, bool replacement = false);
  int fill(Slot& s);
  int put(int num, std::string_view bytes, bool endline);
  // Hands the buffer over to be written behind; the code of the write that
  // was under way before.
  int handoff(Slot& s);
  // Writes out everything buffered or under way before returning.
  int flush(Slot& s);
  // Waits for the transfer under way, if any: its code, and the bytes a
  // read got.
  int settle(Slot& s, std::size_t* got = nullptr);
  Transfer& transfer(Slot& s);

  FileSystem& fs_;
  std::array<std::unique_ptr<Slot>, kMaxNumber + 1> slots_{};
  // The head of the long line read last, as delivered, and its number: a
  // write of exactly that view writes the whole line. Null when there is none.
  const char* longview_ = nullptr;
  std::size_t longsize_ = 0;
  int longfrom_ = 0;
};

// The common cases stay in line: a whole line in the read buffer, a line
// that fits the write buffer, a buffer not yet used up.
inline const char* DosFiles::nextlf(Slot& s, std::size_t head) {
  const char* base = s.buf.data();
  if (const std::size_t d = head - s.window; d < 64 && (s.lfbits >> d) != 0)
    return base + head + __builtin_ctzll(s.lfbits >> d);
  if (s.tail - head >= 64) {
    s.window = head;
    s.lfbits = lfbits64(base + head);
    if (s.lfbits) return base + head + __builtin_ctzll(s.lfbits);
    return static_cast<const char*>(std::memchr(base + head + 64, '\n', s.tail - head - 64));
  }
  return s.tail > head ? static_cast<const char*>(std::memchr(base + head, '\n', s.tail - head)) : nullptr;
}

inline int DosFiles::readline(int num, std::string_view& line) {
  if (Slot* s = reading(num)) {
    if (const char* nl = nextlf(*s, s->head)) {
      const char* from = s->buf.data() + s->head;
      const auto n = static_cast<std::size_t>(nl - from);
      if (n <= kLineHead) {
        line = std::string_view(from, n > 0 && from[n - 1] == '\r' ? n - 1 : n);
        s->head += n + 1;
        s->pos += static_cast<long long>(n + 1);
        return kOk;
      }
    }
  }
  return readlinespill(num, line);
}

template <class Take>
long long DosFiles::movelines(int from, int num, long long until, Take&& take, std::string_view& last) {
  Slot* in = reading(from);
  Slot* out = writing(num);
  if (!in || !out || in->pos >= until) return 0;
  const char* base = in->buf.data();
  const std::size_t start = in->head;
  const std::size_t room = out->buf.size() - out->head;
  const auto left = static_cast<unsigned long long>(until - in->pos);
  std::size_t head = start;
  long long lines = 0;
  while (const char* nl = nextlf(*in, head)) {
    const auto n = static_cast<std::size_t>(nl - (base + head));
    if (n == 0 || n > kLineHead || nl[-1] != '\r' || head + n + 1 - start > room) break;
    const std::string_view line(base + head, n - 1);
    if (!take(line)) break;
    last = line;
    head += n + 1;
    ++lines;
    if (head - start >= left) break;
  }
  if (lines) {
    const std::size_t bytes = head - start;
    std::memcpy(out->buf.data() + out->head, base + start, bytes);
    out->head += bytes;
    out->pos += static_cast<long long>(bytes);
    in->head = head;
    in->pos += static_cast<long long>(bytes);
  }
  return lines;
}

template <class Take>
long long DosFiles::skiplines(int num, long long until, Take&& take) {
  Slot* in = reading(num);
  if (!in || in->pos >= until) return 0;
  const char* base = in->buf.data();
  const std::size_t start = in->head;
  const auto left = static_cast<unsigned long long>(until - in->pos);
  std::size_t head = start;
  long long lines = 0;
  while (const char* nl = nextlf(*in, head)) {
    const auto n = static_cast<std::size_t>(nl - (base + head));
    const bool crlf = n > 0 && nl[-1] == '\r';
    const std::size_t len = crlf ? n - 1 : n;
    if (len > kLineHead || !take(std::string_view(base + head, len), crlf)) break;
    head += n + 1;
    ++lines;
    if (head - start >= left) break;
  }
  in->pos += static_cast<long long>(head - start);
  in->head = head;
  return lines;
}

inline int DosFiles::writeline(int num, std::string_view text) {
  if (Slot* s = writing(num); s && s->head + text.size() + 2 <= s->buf.size() && text.data() != longview_) {
    char* to = s->buf.data() + s->head;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\r';
    to[text.size() + 1] = '\n';
    s->head += text.size() + 2;
    s->pos += static_cast<long long>(text.size() + 2);
    return kOk;
  }
  return put(num, text, true);
}

inline int DosFiles::atend(int num, bool& end) {
  if (Slot* s = reading(num); s && s->head < s->tail) {
    end = false;
    return kOk;
  }
  return atendfill(num, end);
}

inline int DosFiles::position(int num, long long& pos) {
  if (!valid(num) || !slots_[num] || slots_[num]->handle < 0) return kBadFileNameOrNumber;
  pos = slots_[num]->pos;
  return kOk;
}

}  // namespace zem
