#include "platform/releaser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zem {
namespace {

// A closing that takes as long as the test wants: freeing a large deleted
// file can take that long.
std::atomic<bool> g_stalled{false};
std::atomic<int> g_closed{0};

void slowclose(int fd) {
  while (g_stalled) std::this_thread::yield();
  ::close(fd);
  ++g_closed;
}

TEST(Releaser, HoldsAtMostItsBoundWhenItFallsBehind) {
  g_stalled = true;
  g_closed = 0;
  {
    Releaser r(8, slowclose);
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) fds.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The first is taken up by the stalled thread; the rest wait, up to the
    // bound; past it the caller closes them itself.
    std::thread caller([&] {
      for (int fd : fds) r.release(fd);
    });
    while (r.held() < 8) std::this_thread::yield();
    // The caller now closes the next one itself, and waits with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(r.held(), 8u);
    EXPECT_EQ(g_closed, 0);
    g_stalled = false;
    caller.join();
  }
  // Nothing is left open once the releaser has gone.
  EXPECT_EQ(g_closed, 20);
}

}  // namespace
}  // namespace zem
