// The host console and keyboard: the screen model drawn on a terminal, and
// keys read from the terminal.
//
// TerminalConsole keeps the 80 x 25 screen model and, when its output is a
// terminal, draws it at the terminal's top left corner with ANSI sequences,
// each byte as its code page 437 glyph in UTF-8 and each colour as the ANSI
// colour of the same PC colour, on black. Drawing is throttled: changed rows
// are drawn at most every kFrameMs milliseconds from print() and cls(), and
// at once by present() and release(). The terminal's normal screen is used,
// so the last screen stays visible after the end.
//
// Until the first cls() the console is a teletype: printed text goes to the
// output as it is, each ended line followed by CR LF, terminal or not. After
// it, nothing is drawn when the output is not a terminal.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace zem {

// The UTF-8 form of a code page 437 byte as the PC screen shows it (bytes
// below 32 and 127 as their glyphs, 0 as a blank, 255 as a no-break space).
std::string_view cp437glyph(unsigned char byte);

// The ANSI colour number (30-37, 90-97) of a PC text colour 0-15.
int ansicolour(int pc);

class TerminalConsole : public ScreenModel {
 public:
  static constexpr int kFrameMs = 40;

  explicit TerminalConsole(int outfd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  void cls() override;
  void print(std::string_view text, bool newline) override;
  void present() override;
  void release() override;

 private:
  void throttle();
  void draw();
  void emit(std::string_view bytes);

  int outfd_;
  bool tty_;
  bool teletype_ = true;  // no cls() yet
  bool live_ = false;     // drawing on the terminal
  bool clear_ = false;    // the terminal is to be cleared before the next draw
  int termrows_ = 0;
  int termcols_ = 0;
  long long nextdraw_ = 0;  // coarse monotonic clock, in milliseconds
  std::string out_;
};

// Keys from a terminal or any other input. The terminal is put in
// non-canonical mode without echo only while a key is read, and set back
// afterwards. A key is one byte, or the whole escape sequence of a function
// or cursor key, or the bytes of one UTF-8 character.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int infd = 0);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;
  bool inkey() override;
  void waitkey() override;

 private:
  int infd_;
};

}  // namespace zem
