#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>

namespace zem {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCount = sizeof kEndSignals / sizeof kEndSignals[0];
constexpr int kMaxHooks = 8;

struct sigaction g_before[kCount];
void (*g_hooks[kMaxHooks])();
volatile sig_atomic_t g_hookcount = 0;
bool g_installed = false;

void onendsignal(int sig) {
  const int keep = errno;
  for (int i = 0; i < g_hookcount; ++i) g_hooks[i]();
  for (int i = 0; i < kCount; ++i)
    if (kEndSignals[i] == sig) ::sigaction(sig, &g_before[i], nullptr);
  errno = keep;
  // Blocked while this handler runs: taken, with the former action, as soon
  // as the handler returns.
  ::raise(sig);
}

void install() {
  g_installed = true;
  struct sigaction sa {};
  sa.sa_handler = onendsignal;
  sigemptyset(&sa.sa_mask);
  // One end at a time, and no stop in the middle of it.
  for (int sig : kEndSignals) sigaddset(&sa.sa_mask, sig);
  sigaddset(&sa.sa_mask, SIGTSTP);
  for (int i = 0; i < kCount; ++i) {
    struct sigaction now {};
    ::sigaction(kEndSignals[i], nullptr, &now);
    g_before[i] = now;
    if (now.sa_handler == SIG_IGN) continue;  // e.g. started with nohup
    ::sigaction(kEndSignals[i], &sa, nullptr);
  }
}

}  // namespace

void atendsignal(void (*hook)()) {
  for (int i = 0; i < g_hookcount; ++i)
    if (g_hooks[i] == hook) return;
  if (g_hookcount == kMaxHooks) return;
  g_hooks[g_hookcount] = hook;
  // The hook is complete before a handler may see it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_hookcount = g_hookcount + 1;
  if (!g_installed) install();
}

std::thread helperthread(std::function<void()> body) {
  sigset_t all, before;
  ::sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) ::sigdelset(&all, sig);
  // The new thread starts with the mask of the one that creates it.
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  return std::thread(std::move(body));
}

}  // namespace zem
