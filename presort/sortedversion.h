// The sorted version of a group file, read where its articles lie: the
// lines ahead of the first article, then every article in sorted order, each
// line ended by CR LF. Nothing of it is written; the pass reads it through a
// file number (DosFiles::opensource) as it would read the version written out.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/bytesource.h"
#include "platform/dosfiles.h"
#include "platform/filesys.h"

namespace zem {

// Where a run of lines lies in the group file, and whether every one of
// them there ends with CR LF already (then its bytes go across unchanged).
struct Span {
  long long at = 0;
  long long len = 0;
  bool crlf = true;
  long long size = 0;  // its length in the sorted version
};

class SortedVersion : public ByteSource {
 public:
  // Reads `spans`, in this order, through `handle` (the group file, open for
  // reading; closed with the version). Spans that follow one another in the
  // file as well are read as one.
  SortedVersion(FileSystem& fs, int handle, const std::vector<Span>& spans);
  ~SortedVersion() override;
  SortedVersion(const SortedVersion&) = delete;
  SortedVersion& operator=(const SortedVersion&) = delete;

  long long length() const override { return length_; }
  // A group file that has become shorter than it was when its articles were
  // found fails with 57.
  int read(char* buf, std::size_t n, std::size_t& got) override;

 private:
  // Reads the rest of a span (up to the raw buffer's size) into that buffer.
  int fillraw(const Span& span);
  // Moves bytes of the raw buffer to `out`, an LF without a CR before it
  // getting one; stops when `room` is used up.
  std::size_t mend(char* out, std::size_t room);

  FileSystem& fs_;
  int handle_;
  std::vector<Span> spans_;
  long long length_ = 0;
  std::size_t next_ = 0;  // the span being read
  long long done_ = 0;    // its bytes read from the file so far
  char prev_ = '\n';      // the byte last given of a span being mended
  bool endcr_ = false;    // the CR of the line end added to its last line is given
  PageBuffer raw_;        // bytes of a span being mended, read but not given
  std::size_t rawhead_ = 0;
  std::size_t rawtail_ = 0;
};

}  // namespace zem
