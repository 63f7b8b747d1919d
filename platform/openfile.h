// One file open under a number of the file table (dosfiles.h): the host file
// or byte source, the buffer lines are read from or written into, the read
// or write position, the state of a long line being read, the data lost on
// it, and its background I/O (background.h). A number's record is made at its
// first use and stays with it: its buffers, its transfer thread, its lost
// count and its close-behind setting serve every later file on the number.
//
// The record does what one file can do by itself; the table checks the
// number, makes the record, and keeps what spans numbers (the long line whose
// head a write of another number completes). Every call that returns an int
// returns 0 or a DOS failure code.
//
// Buffers. Reading and writing go through 1 MB buffers: no system call and no
// allocation per line once a file is under way (the line ends are found 64
// bytes at a time, linescan.h). A large file is read ahead and written behind
// by the record's own transfer thread, into and out of its second buffer.
//
// Long lines. A line of more than kLineHead bytes (without its line end) is
// delivered as its head, its first kLineHead bytes, gathered into `spill_`;
// the rest stays in the file (see dosfiles.h for what a reader may do with
// it). Meanwhile `tail_` is held at `head_`, so that the quick paths
// (quickline, unread, movelines, crlfrun) find nothing to read and take the
// slow ones, which know; the bytes read end at `resttail_`.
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
#include "platform/filesys.h"
#include "platform/linescan.h"
#include "platform/pagebuffer.h"

namespace zem {

class OpenFile {
 public:
  // The most of a line that readline delivers at once.
  static constexpr std::size_t kLineHead = 64 * 1024;

  explicit OpenFile(FileSystem& fs) : fs_(fs) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // The transfer thread may be reading from `source_`: it is gone before
  // any member is, whatever their order.
  ~OpenFile() { bg_.transfer.reset(); }

  bool isopen() const { return handle_ >= 0; }
  bool reading() const { return handle_ >= 0 && !writing_; }
  bool writing() const { return handle_ >= 0 && writing_; }
  // The host path the record was last opened with.
  const std::string& name() const { return host_; }

  // Opens the host file `host`; a replacement's bytes are started on their
  // way to the disk while the writing goes on. The record must not be open.
  int open(std::string host, OpenMode mode, bool replacement);
  int opensource(std::unique_ptr<ByteSource> source, std::string_view name);
  int identity(FileIdentity& id);
  // Also when the record is not open: waits for a close behind and returns
  // its failure.
  int close();

  // The next line when it lies whole in the read buffer (and is no long
  // line): the quick path of readline.
  inline bool quickline(std::string_view& line);
  // Any other line: one that runs over the end of the buffer, the head of a
  // long line, or the end of the file (62).
  int readlinespill(std::string_view& line);
  bool longline() const { return rest_; }
  // The head of the long line read last, as it was read.
  std::string_view longhead() const { return spill_; }
  int readrest(std::string_view& piece);
  // Whether bytes read into the buffer are still to be delivered: the
  // quick path of the end-of-file test.
  bool unread() const { return head_ < tail_; }
  int atendfill(bool& end);

  // Appends bytes, and CR LF when `endline`; a failure counts as lost.
  inline int writeline(std::string_view text);
  int put(std::string_view bytes, bool endline);
  // Writes out what is buffered; a failure counts as lost.
  int flush();
  // See DosFiles::truncate; a failure counts as lost.
  int truncate(long long length);
  // Writes out what is buffered and flushes the file to stable storage; a
  // failure counts as lost.
  int sync();

  int readat(long long offset, char* buf, std::size_t n, std::size_t& got);
  int length(long long& len);
  long long position() const { return pos_; }

  // The lines read into the buffer and not yet delivered, up to the last
  // line end there, when every one of them ends with CR LF; empty otherwise.
  std::string_view crlfrun() const;
  // Reads past n bytes that crlfrun gave.
  void readpast(std::size_t n) {
    head_ += n;
    pos_ += static_cast<long long>(n);
  }
  // See DosFiles::movelines, skiplines and skipto.
  template <class Take>
  long long movelines(OpenFile& out, long long until, Take&& take, std::string_view& last);
  template <class Take>
  long long skiplines(long long until, Take&& take);
  long long skipto(long long until, std::initializer_list<std::string_view> prefixes, long long& bare);

  // See DosFiles::compare and same.
  int compare(const std::string& host);
  bool same() const { return cmp_.verdict; }

  void closebehind(bool on) { closebehind_ = on; }
  long long lost() const { return lost_; }
  void resetlost() { lost_ = 0; }
  void countlost() { ++lost_; }
  // Whether the last opening for writing failed: what is written meanwhile
  // is lost too.
  bool broken() const { return broken_; }

 private:
  // So far from any buffer offset that `head_ - window_` is never below 64.
  static constexpr std::size_t kNoWindow = ~std::size_t{0} / 2;
  // The handle of a record open on a byte source: no host file has it.
  static constexpr int kSourceHandle = INT_MAX;

  // The first LF at or after `head` among the bytes read into the buffer,
  // or null.
  inline const char* nextlf(std::size_t head);
  // Makes the record a fresh one open on `handle`.
  void begin(int handle, bool writing);
  int fill();
  // Compares bytes on their way to the disk with the file they are
  // compared with, if any; a difference ends the comparison.
  void compareout(const char* bytes, std::size_t n);
  // Ends the comparison; with `judge`, the verdict is whether the file
  // compared with ends where the bytes written end, nothing lost meanwhile.
  void endcompare(bool judge);
  // Hands the buffer over to be written behind; the code of the write that
  // was under way before.
  int handoff();
  // Writes out everything buffered or under way before returning.
  int writeout();
  // Waits for the transfer under way, if any: its code, and the bytes a
  // read got.
  int settle(std::size_t* got = nullptr);
  Transfer& transfer();
  // Takes up to kLineHead bytes of the line at the read position into
  // `spill_`: whether that is the whole line (its end is read past).
  int gather(bool& whole);
  // After kLineHead bytes of a line: whether its end (LF, CR LF, the end of
  // the file) comes next, and then reads past it.
  int endsnext(bool& whole);
  // Reads past the blanks that the rest of a long line begins with,
  // counting them in `restblanks_` (readrest gives them back): whether only
  // the line's end comes after them, and else the first other byte.
  int skipblanks(bool& blank, char& other);
  // Skips what is left of a long line's rest.
  int skiprest();
  void holdrest() {
    resttail_ = tail_;
    tail_ = head_;
    window_ = kNoWindow;
  }

  FileSystem& fs_;
  int handle_ = -1;  // kSourceHandle: read from `source_`
  bool writing_ = false;
  std::unique_ptr<ByteSource> source_;
  std::string host_;
  PageBuffer buf_;
  std::size_t head_ = 0;  // read: next byte; write: bytes buffered
  std::size_t tail_ = 0;  // read: bytes in the buffer
  bool exhausted_ = false;
  long long pos_ = 0;  // bytes delivered or written
  std::string spill_;  // a line that runs over the end of the buffer, or a long line's head
  // A long line's head was delivered and its rest is still to be read, from
  // `head_` on (see Long lines).
  bool rest_ = false;
  std::size_t resttail_ = 0;
  bool restcr_ = false;        // a CR at the end of the bytes read, held back: the line may end there
  long long restblanks_ = 0;   // blanks of the rest read past already (skipblanks)
  std::string look_;           // the head as classified, where it differs (see dosfiles.h)
  // The line ends of the 64 bytes of `buf_` from `window_` on, one bit each:
  // short lines share one look at them. `kNoWindow` when the buffer has
  // changed since.
  std::size_t window_ = kNoWindow;
  unsigned long long lfbits_ = 0;
  long long lost_ = 0;
  bool broken_ = false;
  bool writeout_ = false;     // what is written behind is started on its way to the disk
  bool closebehind_ = false;  // files written under the number are closed behind
  Background bg_;             // the second buffer and the transfer thread
  // The file that what is written is compared with: its handle (-1: none,
  // or a difference was found), the bytes compared so far, the lost count
  // when it began, and the verdict of the last close.
  struct Compared {
    int handle = -1;
    long long at = 0;
    long long lost = 0;
    bool verdict = false;
  } cmp_;
};

// The common cases stay in line: a whole line in the read buffer, a line
// that fits the write buffer, a buffer not yet used up.
inline const char* OpenFile::nextlf(std::size_t head) {
  const char* base = buf_.data();
  if (const std::size_t d = head - window_; d < 64 && (lfbits_ >> d) != 0)
    return base + head + __builtin_ctzll(lfbits_ >> d);
  if (tail_ - head >= 64) {
    window_ = head;
    lfbits_ = lfbits64(base + head);
    if (lfbits_) return base + head + __builtin_ctzll(lfbits_);
    return static_cast<const char*>(std::memchr(base + head + 64, '\n', tail_ - head - 64));
  }
  return tail_ > head ? static_cast<const char*>(std::memchr(base + head, '\n', tail_ - head)) : nullptr;
}

inline bool OpenFile::quickline(std::string_view& line) {
  if (const char* nl = nextlf(head_)) {
    const char* from = buf_.data() + head_;
    const auto n = static_cast<std::size_t>(nl - from);
    if (n <= kLineHead) {
      line = std::string_view(from, n > 0 && from[n - 1] == '\r' ? n - 1 : n);
      head_ += n + 1;
      pos_ += static_cast<long long>(n + 1);
      return true;
    }
  }
  return false;
}

inline int OpenFile::writeline(std::string_view text) {
  if (head_ + text.size() + 2 <= buf_.size()) {
    char* to = buf_.data() + head_;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\r';
    to[text.size() + 1] = '\n';
    head_ += text.size() + 2;
    pos_ += static_cast<long long>(text.size() + 2);
    return kOk;
  }
  return put(text, true);
}

template <class Take>
long long OpenFile::movelines(OpenFile& out, long long until, Take&& take, std::string_view& last) {
  if (pos_ >= until) return 0;
  const char* base = buf_.data();
  const std::size_t start = head_;
  const std::size_t room = out.buf_.size() - out.head_;
  const auto left = static_cast<unsigned long long>(until - pos_);
  std::size_t head = start;
  long long lines = 0;
  while (const char* nl = nextlf(head)) {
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
    std::memcpy(out.buf_.data() + out.head_, base + start, bytes);
    out.head_ += bytes;
    out.pos_ += static_cast<long long>(bytes);
    head_ = head;
    pos_ += static_cast<long long>(bytes);
  }
  return lines;
}

template <class Take>
long long OpenFile::skiplines(long long until, Take&& take) {
  if (pos_ >= until) return 0;
  const char* base = buf_.data();
  const std::size_t start = head_;
  const auto left = static_cast<unsigned long long>(until - pos_);
  std::size_t head = start;
  long long lines = 0;
  while (const char* nl = nextlf(head)) {
    const auto n = static_cast<std::size_t>(nl - (base + head));
    const bool crlf = n > 0 && nl[-1] == '\r';
    const std::size_t len = crlf ? n - 1 : n;
    if (len > kLineHead || !take(std::string_view(base + head, len), crlf)) break;
    head += n + 1;
    ++lines;
    if (head - start >= left) break;
  }
  pos_ += static_cast<long long>(head - start);
  head_ = head;
  return lines;
}

}  // namespace zem
