#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

namespace zem {

TerminalConsole::TerminalConsole(int outfd) : outfd_(outfd) {}
TerminalConsole::~TerminalConsole() = default;
void TerminalConsole::cls() { ScreenModel::cls(); }
void TerminalConsole::print(std::string_view text, bool newline) { ScreenModel::print(text, newline); }
void TerminalConsole::present() {}
void TerminalConsole::release() {}

TerminalKeyboard::TerminalKeyboard(int infd) : infd_(infd) {}
TerminalKeyboard::~TerminalKeyboard() = default;

bool TerminalKeyboard::inkey() {
  pollfd p{infd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return ::read(infd_, &c, 1) == 1;
}

void TerminalKeyboard::waitkey() {
  pollfd p{infd_, POLLIN, 0};
  if (::poll(&p, 1, -1) <= 0) return;
  char c;
  (void)::read(infd_, &c, 1);
}

}  // namespace zem
