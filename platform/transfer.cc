/*
 * Hands one request at a time to a helper thread, through fields guarded by a mutex and a
 * condition variable. start() fills the fields and sets queued_; run() copies them, does the I/O
 * unlocked, stores code and count and clears queued_, which wait() watches for. busy_ is touched
 * only on the calling side and partly outside the lock, so calls must come from one thread at a
 * time.
 */
#include "platform/transfer.h"

#include "platform/signals.h"

namespace zem {

Transfer::Transfer(FileSystem& fs) : fs_(fs), thread_(helperthread([this] { run(); })) {}

Transfer::~Transfer() {
  {
    std::unique_lock lock(mutex_);
    // Lets a queued transfer finish, so pending data is still written; its code is dropped.
    cv_.wait(lock, [this] { return !queued_; });
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Transfer::read(int handle, char* buf, std::size_t n) { start(false, false, handle, buf, n); }

void Transfer::read(ByteSource& source, char* buf, std::size_t n) { start(false, false, -1, buf, n, false, &source); }

void Transfer::write(int handle, const char* buf, std::size_t n, bool writeout) {
  // The thread only reads from a buffer it writes out.
  start(true, writeout, handle, const_cast<char*>(buf), n);
}

void Transfer::writeclose(int handle, const char* buf, std::size_t n) {
  start(true, false, handle, const_cast<char*>(buf), n, true);
}

void Transfer::start(bool writing, bool writeout, int handle, char* buf, std::size_t n, bool closing,
                     ByteSource* source) {
  // Finishes the previous transfer and discards its code and count; a caller that needs them calls
  // wait() first.
  wait();
  {
    std::lock_guard lock(mutex_);
    writing_ = writing;
    writeout_ = writeout;
    closing_ = closing;
    handle_ = handle;
    source_ = source;
    buf_ = buf;
    n_ = n;
    got_ = 0;
    code_ = 0;
    queued_ = true;
    busy_ = true;
  }
  cv_.notify_all();
}

int Transfer::wait(std::size_t& got) {
  got = 0;
  if (!busy_) return 0;
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return !queued_; });
  busy_ = false;
  got = got_;
  return code_;
}

void Transfer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return queued_ || quit_; });
    if (!queued_) return;
    const bool writing = writing_;
    const bool writeout = writeout_;
    const bool closing = closing_;
    const int handle = handle_;
    ByteSource* const source = source_;
    char* const buf = buf_;
    const std::size_t n = n_;
    lock.unlock();
    std::size_t got = 0;
    // A write of zero bytes skips fs_.write and counts as success, so writeclose with n = 0 only
    // closes.
    int code = writing ? (n ? fs_.write(handle, buf, n) : 0)
               : source ? source->read(buf, n, got)
                        : fs_.read(handle, buf, n, got);
    if (writing && writeout && code == 0) fs_.startwriteout(handle);
    if (closing) {
      const int closed = fs_.close(handle);
      if (code == 0) code = closed;
    }
    lock.lock();
    got_ = got;
    code_ = code;
    queued_ = false;
    cv_.notify_all();
  }
}

}  // namespace zem
