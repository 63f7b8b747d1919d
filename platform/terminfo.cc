#include "platform/terminfo.h"

#include <term.h>

namespace zem {
namespace {

std::string cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

std::string param(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), a, b);
  return s ? s : std::string();
}

}  // namespace

bool loadterminfo(const std::string& term, int fd, bool colour, TermInfo& info) {
  if (term.empty()) return false;
  int err = 0;
  if (setupterm(term.c_str(), fd, &err) != 0) return false;  // OK
  const std::string cup = cap("cup");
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
  info.clear = cap("clear");
  if (info.clear.empty()) info.clear = info.at[0] + cap("ed");

  const std::string setaf = cap("setaf"), setab = cap("setab"), bold = cap("bold");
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
