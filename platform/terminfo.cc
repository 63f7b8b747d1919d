#include "platform/terminfo.h"

#include <term.h>

namespace zem {
namespace {

// A capability's bytes as they go out: through tputs, which turns its
// padding ("$<5>") into the pad characters the terminal needs at its speed,
// or nothing where it needs none, so that the padding is never shown as text.
std::string* g_sent = nullptr;
int sendbyte(int c) {
  g_sent->push_back(static_cast<char>(c));
  return c;
}

std::string sent(const char* s, int affected) {
  std::string out;
  if (s == nullptr || *s == '\0') return out;
  g_sent = &out;
  tputs(s, affected, sendbyte);
  g_sent = nullptr;
  return out;
}

// A capability as terminfo holds it, for parameters.
std::string rawcap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// A capability without parameters, as sent (`affected`: the lines it works on).
std::string cap(const char* name, int affected = 1) { return sent(rawcap(name).c_str(), affected); }

std::string param(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  return sent(tiparm(capability.c_str(), a, b), 1);
}

}  // namespace

bool loadterminfo(const std::string& term, int fd, bool colour, TermInfo& info) {
  if (term.empty()) return false;
  int err = 0;
  if (setupterm(term.c_str(), fd, &err) != 0) return false;  // OK
  const std::string cup = rawcap("cup");
  const bool hardcopy = tigetflag("hc") > 0;
  if (cup.empty() || hardcopy) {
    del_curterm(cur_term);
    return false;
  }
  info.at.clear();
  info.at.reserve(TermInfo::kAtRows * TermInfo::kAtCols);
  for (int r = 0; r < TermInfo::kAtRows; ++r)
    for (int c = 0; c < TermInfo::kAtCols; ++c) info.at.push_back(param(cup, r, c));
  info.normal = cap("sgr0");
  info.hide = cap("civis");
  info.show = cap("cnorm");
  info.clear = cap("clear", TermInfo::kAtRows);
  if (info.clear.empty()) info.clear = info.at[0] + cap("ed", TermInfo::kAtRows);

  const std::string setaf = rawcap("setaf"), setab = rawcap("setab"), bold = cap("bold");
  const int colours = tigetnum("colors");
  // PC order: black, blue, green, cyan, red, magenta, brown, grey.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) {
    std::string& s = info.colours[pc];
    s = info.normal;
    if (!colour || setaf.empty() || colours < 8) continue;
    s += param(setab, 0);
    const int base = kAnsi[pc & 7];
    if (!(pc & 8))
      s += param(setaf, base);
    else if (colours >= 16)
      s += param(setaf, base + 8);
    else
      s += bold + param(setaf, base);  // eight colours: the bright ones are bold
  }
  del_curterm(cur_term);
  return true;
}

}  // namespace zem
