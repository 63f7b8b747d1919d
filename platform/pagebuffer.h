// Storage that begins on a page boundary. The host copies file data into and
// out of such a buffer several times faster than into one that lies off the
// page's alignment, as a plain heap block does. Its bytes are not cleared,
// and a change of size does not keep them.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace zem {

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

}  // namespace zem
