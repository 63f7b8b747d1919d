// The host console and keyboard: the screen model drawn on a terminal, and
// keys read from the terminal.
//
// TerminalConsole keeps the 80 x 25 screen model and, when its output is a
// terminal that terminfo knows with cursor addressing, draws it at the
// terminal's top left corner with the terminal's own sequences: each byte as
// its code page 437 glyph in the locale's character set (Glyphs), each colour
// as the terminal's colour of the same PC colour, on black (no colours with
// NO_COLOR, or on a terminal without them). Drawing is throttled: changed
// rows are drawn at most every kFrameMs milliseconds from print() and cls(),
// and at once by present() and release(). The terminal's normal screen is
// used, so the last screen stays visible after the end.
//
// Until the first cls() the console is a teletype: printed text goes to the
// output as it is, each ended line followed by CR LF, terminal or not. After
// it, nothing is drawn when the output is not such a terminal (TERM=dumb).
//
// Every end leaves the cursor on the row below the drawn screen, in the
// terminal's normal colours: release(), Ctrl-C and the other signals that end
// the program (signals.h), and a stop (Ctrl-Z), after which the screen is
// drawn afresh when the program goes on. A change of the terminal's size
// draws it afresh as well.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace zem {

// Each code page 437 byte as the PC screen shows it (bytes below 32 and 127
// as their glyphs, 0 as a blank, 255 as a no-break space), written in a
// character set: in UTF-8 the glyph itself; in another set the glyph's one
// byte there where the set has it, otherwise an ASCII stand-in ("+", "-" and
// "|" for the frame characters, "?" for the rest). Nothing in the table is a
// control byte of the set.
class Glyphs {
 public:
  // `codeset` as nl_langinfo(CODESET) names it ("UTF-8", "ISO-8859-1", ...).
  explicit Glyphs(std::string_view codeset);
  std::string_view operator[](unsigned char byte) const { return {bytes_[byte].data(), size_[byte]}; }

 private:
  std::array<std::array<char, 4>, 256> bytes_{};
  std::array<unsigned char, 256> size_{};
};

// The UTF-8 form of a code page 437 byte (Glyphs("UTF-8")).
std::string_view cp437glyph(unsigned char byte);

// The ANSI colour number (30-37, 90-97) of a PC text colour 0-15.
int ansicolour(int pc);

// What the console takes from the environment.
struct TerminalSettings {
  std::string term;     // the terminfo name of the terminal; empty: none
  std::string codeset;  // the locale's character set
  bool colour = true;   // false: no colours (NO_COLOR)
};
// TERM, the character set of the locale that LC_ALL, LC_CTYPE or LANG name,
// and NO_COLOR (set to any value).
TerminalSettings hostsettings();

class TerminalConsole : public ScreenModel {
 public:
  static constexpr int kFrameMs = 40;

  explicit TerminalConsole(int outfd = 1, const TerminalSettings& settings = hostsettings());
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  void cls() override;
  void print(std::string_view text, bool newline) override;
  void present() override;
  void release() override;
  bool shown() const override { return live_; }

  // A draw hides what lies past the terminal's rows or columns: anything
  // but blanks there counts.
  Hidden takehidden() override;
  // Draws the whole screen afresh (after a stop, or a change of size).
  void redraw();

 private:
  void throttle();
  // Notes what a terminal of that size hides of the screen now.
  void notehidden(int rows, int cols);
  void draw();
  void emit(std::string_view bytes) { out_.append(bytes); }
  // The cursor-addressing sequence of row r, column c (1-based; r up to 26).
  const std::string& at(int r, int c) const { return at_[static_cast<std::size_t>((r - 1) * kCols + c - 1)]; }
  // What puts the terminal back with the cursor below the drawn screen.
  std::string farewell() const;
  void keepfarewell() const;

  int outfd_;
  bool tty_;
  Glyphs glyphs_;
  bool drawable_ = false;  // a terminal with cursor addressing
  std::vector<std::string> at_;
  std::array<std::string, 16> colours_{};
  std::string clear_seq_, hide_, show_, normal_;
  bool teletype_ = true;  // no cls() yet
  bool live_ = false;     // drawing on the terminal
  bool clear_ = false;    // the terminal is to be cleared before the next draw
  int termrows_ = 0;
  int termcols_ = 0;
  Hidden hidden_;
  long long nextdraw_ = 0;  // coarse monotonic clock, in milliseconds
  std::string out_;
};

// Keys from a terminal or any other input. The terminal is put in
// non-canonical mode without echo only while a key is read, and set back
// afterwards (also at a stop, and again when the program goes on). A key is
// one byte, or the whole escape sequence of a function or cursor key, or the
// bytes of one UTF-8 character.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int infd = 0);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;
  bool inkey() override;
  // While it waits, a stop and a change of the terminal's size draw the
  // console's screen afresh.
  void waitkey() override;
  bool interactive() const override;

 private:
  int infd_;
};

}  // namespace zem
