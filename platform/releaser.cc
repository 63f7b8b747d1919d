/*
 * Hands descriptors through a mutex-guarded queue to one worker thread, which closes them in order
 * of arrival with the lock released.
 */
#include "platform/releaser.h"

#include <unistd.h>

#include "platform/signals.h"

namespace zem {

Releaser::Releaser(std::size_t bound, Closer closer)
    : bound_(bound), closer_(closer), thread_(helperthread([this] { run(); })) {}

Releaser::~Releaser() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Releaser::closefd(int fd) const {
  if (closer_)
    closer_(fd);
  else
    ::close(fd);
}

void Releaser::release(int fd) {
  {
    std::lock_guard lock(mutex_);
    if (fds_.size() + closing_ < bound_) {
      fds_.push_back(fd);
      cv_.notify_all();
      return;
    }
  }
  closefd(fd);  // the thread is that far behind: no more are held
}

std::size_t Releaser::held() const {
  std::lock_guard lock(mutex_);
  return fds_.size() + closing_;
}

void Releaser::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return quit_ || !fds_.empty(); });
    // Empty here means quitting: whatever is still queued gets closed before the thread ends.
    if (fds_.empty()) return;
    const int fd = fds_.front();
    fds_.pop_front();
    // Still counts against the bound: with 8, one closing and 7 queued send the next to its
    // caller.
    ++closing_;
    lock.unlock();
    closefd(fd);
    lock.lock();
    --closing_;
  }
}

}  // namespace zem
