// A stream of bytes that a file number can be read from in place of a host
// file (DosFiles::opensource): the number's lines, end test, length and
// position are then those of a file holding the stream's bytes.
#pragma once

#include <cstddef>

namespace zem {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The stream's length in bytes; it does not change.
  virtual long long length() const = 0;
  // The next bytes of the stream, up to n; got is 0 only at its end. Called
  // on the number's transfer thread while it reads ahead and on the reading
  // thread otherwise, never on both at once. A failure is the DOS code.
  virtual int read(char* buf, std::size_t n, std::size_t& got) = 0;
};

}  // namespace zem
