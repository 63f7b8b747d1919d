// The host console and keyboard: the screen model drawn on a terminal, and
// keys read from the terminal.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"

namespace zem {

class TerminalConsole : public ScreenModel {
 public:
  explicit TerminalConsole(int outfd = 1);
  ~TerminalConsole() override;
  void cls() override;
  void print(std::string_view text, bool newline) override;
  void present() override;
  void release() override;

 private:
  int outfd_;
};

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int infd = 0);
  ~TerminalKeyboard() override;
  bool inkey() override;
  void waitkey() override;

 private:
  int infd_;
};

}  // namespace zem
