// DOS files by number over a FileSystem: open a number for reading or for
// writing, read and write lines, length, position, end-of-file test, close.
// Names are DOS names: "\" or "/" separate, "C:\" (any drive letter) names the
// host root. Lines end at LF (a CR right before it goes with it); every line
// written ends with CR LF; every other byte is kept.
//
// Reading and writing go through large buffers: no system call and no
// allocation per line once a file is under way.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/doscodes.h"
#include "platform/filesys.h"
#include "platform/transfer.h"

namespace zem {

// The host path of a DOS name: separators become "/", a leading drive letter
// with colon and separator (or a drive letter and colon alone) the host root,
// a drive letter and colon before a relative name is dropped.
std::string hostpath(std::string_view dosname);
// The DOS form of a host path: drive C:, "\" separators.
std::string dospath(std::string_view host);

// Storage that begins on a page boundary. The host copies file data into and
// out of such a buffer several times faster than into one that lies off the
// page's alignment, as a plain heap block does. Its bytes are not cleared,
// and a change of size does not keep them.
class PageBuffer {
 public:
  PageBuffer() = default;
  explicit PageBuffer(std::size_t n) { resize(n); }
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  char& operator[](std::size_t i) { return bytes_[i]; }
  void resize(std::size_t n) {
    if (n == size_) return;
    bytes_.reset(n ? static_cast<char*>(::operator new(n, kPage)) : nullptr);
    size_ = n;
  }

 private:
  static constexpr std::align_val_t kPage{4096};
  struct Free {
    void operator()(char* p) const { ::operator delete(p, kPage); }
  };
  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_ = 0;
};

class DosFiles {
 public:
  static constexpr int kMaxNumber = 255;

  explicit DosFiles(FileSystem& fs) : fs_(fs) {}
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  FileSystem& fs() { return fs_; }

  // Every call returns 0 or the DOS failure code.
  int openread(int num, std::string_view name);
  int openwrite(int num, std::string_view name);
  // Opens a file that is to take another's place once written: what is
  // written is started on its way to the disk while the writing goes on.
  int openreplacement(int num, std::string_view name);
  // 62 when the file is at its end; the line keeps what it held then.
  int readline(int num, std::string& line);
  // The same, the line given as a view that stays valid until the next call
  // that reads, tests the end of or closes this number.
  inline int readline(int num, std::string_view& line);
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
  // Appends n bytes of the number `from` (open for reading) at `offset` to
  // the number `num`, read straight into its write buffer; got < n only at
  // the end of that file. Lost data is counted like writebytes.
  int appendfrom(int num, int from, long long offset, std::size_t n, std::size_t& got);
  inline int atend(int num, bool& end);
  // The file's length in bytes (for a file being written, what was written).
  int length(int num, long long& len);
  // Bytes read so far (the lines delivered and their line ends) or written.
  inline int position(int num, long long& pos);
  // Writes out what is buffered for a number being written.
  int flush(int num);
  // Closing a number that is not open is no failure.
  int close(int num);
  bool isopen(int num) const;
  // The host path a number was last opened with.
  std::string name(int num) const;

  // Data lost on a number: writes that failed, a failed flush, or writes
  // to a number whose opening for writing failed. Counted until reset.
  long long lost(int num) const { return valid(num) ? lost_[num] : 0; }
  void resetlost(int num) {
    if (valid(num)) lost_[num] = 0;
  }

 private:
  struct Slot {
    int handle = -1;
    bool writing = false;
    std::string host;
    PageBuffer buf;
    std::size_t head = 0;  // read: next byte; write: bytes buffered
    std::size_t tail = 0;  // read: bytes in the buffer
    bool exhausted = false;
    long long pos = 0;     // bytes delivered or written
    std::string spill;     // a line that runs over the end of the buffer
    // A large file is read ahead into, or written behind from, the second
    // buffer while the program works in the first.
    PageBuffer back;
    std::unique_ptr<Transfer> transfer;
    bool inflight = false;  // a transfer of `back` is under way
    bool replacement = false;
  };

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
  int readlinespill(int num, std::string_view& line);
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
  std::array<bool, kMaxNumber + 1> broken_{};  // opening for writing failed
  std::array<long long, kMaxNumber + 1> lost_{};
};

// The first LF of [from, from + n), or null. Most lines are short: the first
// 64 bytes are looked at in place; a call finds the end of a longer line.
inline const char* findlf(const char* from, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 64) {
    const __m128i lf = _mm_set1_epi8('\n');
    auto mask = [&](int at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    };
    const unsigned long long m = mask(0) | mask(16) << 16 | mask(32) << 32 | mask(48) << 48;
    if (m != 0) return from + __builtin_ctzll(m);
    return static_cast<const char*>(std::memchr(from + 64, '\n', n - 64));
  }
#endif
  return n ? static_cast<const char*>(std::memchr(from, '\n', n)) : nullptr;
}

// The common cases stay in line: a whole line in the read buffer, a line
// that fits the write buffer, a buffer not yet used up.
inline int DosFiles::readline(int num, std::string_view& line) {
  if (Slot* s = reading(num)) {
    const char* from = s->buf.data() + s->head;
    const std::size_t avail = s->tail - s->head;
    if (const char* nl = findlf(from, avail)) {
      const auto n = static_cast<std::size_t>(nl - from);
      line = std::string_view(from, n > 0 && from[n - 1] == '\r' ? n - 1 : n);
      s->head += n + 1;
      s->pos += static_cast<long long>(n + 1);
      return kOk;
    }
  }
  return readlinespill(num, line);
}

inline int DosFiles::writeline(int num, std::string_view text) {
  if (Slot* s = writing(num); s && s->head + text.size() + 2 <= s->buf.size()) {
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
