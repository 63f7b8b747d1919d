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
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesys.h"

namespace zem {

// The host path of a DOS name: separators become "/", a leading drive letter
// with colon and separator (or a drive letter and colon alone) the host root,
// a drive letter and colon before a relative name is dropped.
std::string hostpath(std::string_view dosname);
// The DOS form of a host path: drive C:, "\" separators.
std::string dospath(std::string_view host);

// Storage that begins on a page boundary. The host copies file data into and
// out of such a buffer several times faster than into one that lies off the
// page's alignment, as a plain heap block does.
template <class T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kPage{4096};
  PageAligned() = default;
  template <class U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kPage); }
  friend bool operator==(const PageAligned&, const PageAligned&) { return true; }
};
using PageBuffer = std::vector<char, PageAligned<char>>;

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
  // 62 when the file is at its end.
  int readline(int num, std::string& line);
  int writeline(int num, std::string_view text);
  // Reads up to n bytes at `offset` of a number open for reading, as many as
  // the file holds there (got < n only at its end); the lines read and the
  // position stay as they are.
  int readat(int num, long long offset, char* buf, std::size_t n, std::size_t& got);
  // Appends the bytes as they are (no line end added), counting lost data
  // like writeline.
  int writebytes(int num, std::string_view bytes);
  int atend(int num, bool& end);
  // The file's length in bytes (for a file being written, what was written).
  int length(int num, long long& len);
  // Bytes read so far (the lines delivered and their line ends) or written.
  int position(int num, long long& pos);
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
    int failed = 0;        // first failure of a buffered write, reported once
  };

  static bool valid(int num) { return num >= 1 && num <= kMaxNumber; }
  int open(int num, std::string_view name, OpenMode mode);
  int fill(Slot& s);
  int put(int num, std::string_view bytes, bool endline);
  int flush(Slot& s);

  FileSystem& fs_;
  std::array<std::unique_ptr<Slot>, kMaxNumber + 1> slots_{};
  std::array<bool, kMaxNumber + 1> broken_{};  // opening for writing failed
  std::array<long long, kMaxNumber + 1> lost_{};
};

}  // namespace zem
