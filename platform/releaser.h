// Closes descriptors on a thread of its own. A file that was deleted or
// replaced while held open goes when its last descriptor does: the file
// system then frees its blocks and cached pages, which takes long for a
// large file. Handed here, that happens while the program goes on.
//
// At most `bound` descriptors wait at a time: past that, release() closes
// the descriptor itself, so that a burst of deletions cannot use up the
// process's descriptors. The destructor closes whatever still waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace zem {

class Releaser {
 public:
  using Closer = void (*)(int fd);
  static constexpr std::size_t kBound = 64;

  explicit Releaser(std::size_t bound = kBound, Closer closer = nullptr);
  ~Releaser();
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;

  // Called from the program's thread only.
  void release(int fd);
  // Descriptors handed over and not closed yet (waiting or being closed).
  std::size_t held() const;

 private:
  void run();
  void closefd(int fd) const;

  const std::size_t bound_;
  const Closer closer_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<int> fds_;
  std::size_t closing_ = 0;  // taken from fds_ by the thread, not closed yet
  bool quit_ = false;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace zem
