#include "platform/releaser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/bytesource.h"
#include "platform/filesys.h"
#include "platform/transfer.h"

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

// How many of the signals the program handles the calling thread blocks.
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kAllHandled = sizeof kHandled / sizeof kHandled[0];
std::atomic<int> g_blocked{-1};
void notesignalmask() {
  sigset_t now;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
  int n = 0;
  for (int sig : kHandled) n += ::sigismember(&now, sig) == 1;
  g_blocked = n;
}

struct MaskSource : ByteSource {
  long long length() const override { return 1; }
  int read(char*, std::size_t, std::size_t& got) override {
    notesignalmask();
    got = 0;
    return 0;
  }
};

// A handler reads the terminal's and the scratch files' state as the
// program's thread leaves it: it must never run on a helper thread, beside
// that thread. The program's thread itself keeps its signals.
TEST(HelperThreads, BlockTheSignalsThatHandlersTake) {
  {
    g_blocked = -1;
    Releaser r(8, [](int fd) {
      notesignalmask();
      ::close(fd);
    });
    r.release(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  }
  EXPECT_EQ(g_blocked, kAllHandled) << "releasing thread";
  {
    g_blocked = -1;
    HostFileSystem fs;
    Transfer t(fs);
    MaskSource source;
    char buf[1];
    t.read(source, buf, 1);
    t.wait();
  }
  EXPECT_EQ(g_blocked, kAllHandled) << "transfer thread";
  notesignalmask();
  EXPECT_EQ(g_blocked, 0) << "the program's thread";
}

}  // namespace
}  // namespace zem
