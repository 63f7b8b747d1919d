#include "platform/scratch.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/signals.h"

namespace zem {
namespace {

// Few at a time (the copy being made), with room to spare; a path
// beyond them is not held.
constexpr int kSlots = 64;

struct Slot {
  volatile sig_atomic_t held = 0;
  char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

std::string absolute(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return std::string(path);
  std::string a = here;
  if (a != "/") a += '/';
  return a.append(path);
}

}  // namespace

void holdscratch(std::string_view path) {
  atendsignal(removescratch);
  const std::string a = absolute(path);
  if (a.size() >= PATH_MAX) return;
  for (Slot& s : g_slots) {
    if (s.held && a == s.path) return;
  }
  for (Slot& s : g_slots) {
    if (s.held) continue;
    std::memcpy(s.path, a.c_str(), a.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.held = 1;
    return;
  }
}

void dropscratch(std::string_view path) {
  const std::string a = absolute(path);
  for (Slot& s : g_slots)
    if (s.held && a == s.path) s.held = 0;
}

void removescratch() {
  for (Slot& s : g_slots)
    if (s.held) ::unlink(s.path);  // a directory stays for the next round
  for (Slot& s : g_slots) {
    if (!s.held) continue;
    ::rmdir(s.path);
    s.held = 0;
  }
}

}  // namespace zem
