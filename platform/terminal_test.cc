#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace zem {
namespace {

// --- fixtures ---------------------------------------------------------------

// A colour terminal with a UTF-8 locale, whatever the environment of the test.
const TerminalSettings kXterm{"xterm-256color", "UTF-8", true};

struct Pipe {
  int rd = -1, wr = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) rd = fds[0], wr = fds[1];
  }
  ~Pipe() {
    closewr();
    if (rd >= 0) ::close(rd);
  }
  void closewr() {
    if (wr >= 0) ::close(wr);
    wr = -1;
  }
  void put(const std::string& s) { ASSERT_EQ(::write(wr, s.data(), s.size()), ssize_t(s.size())); }
  // What is in the pipe now, without waiting.
  std::string drain() {
    std::string got;
    char buf[4096];
    pollfd p{rd, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = ::read(rd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// A pseudo terminal of a given size: `slave` is the program's terminal.
struct Pty {
  int master = -1, slave = -1;
  Pty(int rows = 25, int cols = 80) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(slave, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  // Everything the program wrote, read until the terminal has been quiet
  // for a moment (the pty hands data on asynchronously).
  std::string drain() {
    std::string got;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// A small terminal that understands what the console sends: cursor position,
// colour, clear; and records the UTF-8 character and colour of every cell.
struct Emulator {
  int rows, cols;
  std::vector<std::vector<std::string>> ch;
  std::vector<std::vector<int>> fg;
  int row = 1, col = 1, colour = 37;
  bool cursorshown = true;
  int scrolled = 0;
  int attributes = 0;  // colours and other attributes set
  std::vector<std::string> faults;  // anything a terminal would take as control

  Emulator(int r, int c) : rows(r), cols(c), ch(r + 1, std::vector<std::string>(c + 2, " ")),
                            fg(r + 1, std::vector<int>(c + 2, 0)) {}

  void run(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B && i + 2 < s.size() && s[i + 1] == '(' && s[i + 2] == 'B') {
        i += 3;  // the ASCII character set, part of some terminals' normal attributes
        continue;
      }
      if (b == 0x1B) {
        std::size_t j = i + 1;
        if (j >= s.size() || s[j] != '[') {
          faults.push_back("bare ESC");
          ++i;
          continue;
        }
        ++j;
        std::size_t start = j;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        csi(s.substr(start, j - start), j < s.size() ? s[j] : '?');
        i = j + 1;
        continue;
      }
      if (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
        // A new line; on the last row the terminal scrolls.
        col = 1;
        if (row < rows) {
          ++row;
        } else {
          ch.erase(ch.begin() + 1);
          ch.push_back(std::vector<std::string>(cols + 2, " "));
          fg.erase(fg.begin() + 1);
          fg.push_back(std::vector<int>(cols + 2, 0));
          ++scrolled;
        }
        i += 2;
        continue;
      }
      if (b == 0x0F || b == 0x00) {  // shift in: the normal character set; padding
        ++i;
        continue;
      }
      if (b < 0x20 || b == 0x7F) {
        faults.push_back("control byte " + std::to_string(b));
        ++i;
        continue;
      }
      std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (row > rows || col > cols) faults.push_back("drawn off the terminal");
      else ch[row][col] = s.substr(i, n), fg[row][col] = colour;
      ++col;
      i += n;
    }
  }
  std::vector<int> params(const std::string& p) {
    std::vector<int> v;
    std::string cur;
    for (char c : p + ";") {
      if (c == ';') v.push_back(cur.empty() ? 0 : std::atoi(cur.c_str())), cur.clear();
      else cur += c;
    }
    return v;
  }
  void csi(const std::string& p, char final) {
    if (p == "?1049h" || p == "?47h" || p == "?1047h") faults.push_back("alternate screen");
    if (p == "?25l") cursorshown = false;
    if (p == "?25h") cursorshown = true;
    if (p.starts_with("?")) return;
    std::vector<int> v = params(p);
    if (final == 'H') {
      row = v[0] ? v[0] : 1;
      col = v.size() > 1 && v[1] ? v[1] : 1;
    } else if (final == 'J') {
      for (auto& r : ch) std::fill(r.begin(), r.end(), " ");
    } else if (final == 'm') {
      for (int x : v) {
        if ((x >= 30 && x <= 37) || (x >= 90 && x <= 97)) colour = x;
        if (x != 0) ++attributes;
        if (x == 0) colour = 37;
      }
    } else {
      faults.push_back(std::string("unknown sequence ") + final);
    }
  }
};

// --- code page 437 and colours ------------------------------------------------

TEST(Cp437, GlyphsOfSomeBytes) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  } cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"},
      {0x1B, "←"},  {0x1F, "▼"}, {' ', " "},  {'A', "A"},  {'~', "~"},  {0x7F, "⌂"},
      {0x80, "Ç"},  {0x9E, "₧"}, {0xB0, "░"}, {0xB3, "│"}, {0xBF, "┐"}, {0xC0, "└"},
      {0xC1, "┴"},  {0xC2, "┬"}, {0xC3, "├"}, {0xC4, "─"}, {0xB4, "┤"}, {0xD9, "┘"},
      {0xDA, "┌"},  {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFD, "²"}, {0xFE, "■"},
      {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437glyph(c.byte), c.glyph) << int(c.byte);
}

TEST(Cp437, EveryByteIsOneDistinctPrintableCharacter) {
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    std::string_view g = cp437glyph(static_cast<unsigned char>(b));
    ASSERT_FALSE(g.empty()) << b;
    // One UTF-8 character: a lead byte and only continuation bytes after it.
    unsigned char lead = static_cast<unsigned char>(g[0]);
    EXPECT_FALSE(lead < 0x20 || lead == 0x7F || (lead & 0xC0) == 0x80) << b;
    for (std::size_t i = 1; i < g.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char>(g[i]) & 0xC0, 0x80) << b;
    EXPECT_TRUE(seen.insert(std::string(g)).second) << "glyph of " << b << " repeated";
  }
}

TEST(Cp437, PcColoursAsAnsiColours) {
  const int want[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansicolour(pc), want[pc]) << pc;
}

// --- rendering ----------------------------------------------------------------

// Every byte 0-255 on the screen, in every colour.
void fillallbytes(Console& con) {
  con.cls();
  for (int b = 0; b < 256; ++b) {
    con.color(b % 16);
    con.locate(1 + b / 80 * 2, 1 + b % 80);
    con.print(std::string(1, static_cast<char>(b)), false);
  }
  con.color(12);
  con.locate(25, 1);
  con.print(std::string(80, '\xC4'), false);
  con.locate(12, 30);
}

TEST(TerminalConsole, DrawsTheScreenModelOnTerminalsOfAnySize) {
  struct Size {
    int rows, cols;
  } sizes[] = {{25, 80}, {40, 120}, {10, 40}};
  for (Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
    Pty pty(size.rows, size.cols);
    ASSERT_GE(pty.slave, 0);
    Emulator term(size.rows, size.cols);
    {
      TerminalConsole con(pty.slave, kXterm);
      fillallbytes(con);
      con.present();
      term.run(pty.drain());
      EXPECT_EQ(term.faults, std::vector<std::string>{});
      for (int r = 1; r <= std::min(size.rows, kRows); ++r)
        for (int c = 1; c <= std::min(size.cols, kCols); ++c) {
          const Cell& cell = con.cell(r, c);
          ASSERT_EQ(term.ch[r][c], cp437glyph(cell.ch)) << "row " << r << ", column " << c;
          ASSERT_EQ(term.fg[r][c], ansicolour(cell.fg)) << "row " << r << ", column " << c;
        }
      EXPECT_EQ(term.row, size.rows >= 12 ? 12 : term.row);
      EXPECT_EQ(bool(con.takehidden()), size.rows < 25 || size.cols < 80);
      con.release();
      term.run(pty.drain());
    }
    // At the end the cursor goes to the row under the last one drawn on (the
    // terminal scrolls when that is its own last row); the screen stays.
    if (size.rows > 25) {
      EXPECT_EQ(term.row, 26);
      EXPECT_EQ(term.ch[1][2], "☺");
    } else if (size.rows == 25) {
      EXPECT_EQ(term.row, 25);
      EXPECT_EQ(term.scrolled, 1);
      EXPECT_EQ(term.ch[24][1], "─");
    } else {
      EXPECT_EQ(term.row, 8);  // the row under the last of byte rows 1, 3, 5 and 7
      EXPECT_EQ(term.ch[1][2], "☺");
    }
    EXPECT_EQ(term.col, 1);
    EXPECT_TRUE(term.cursorshown);
    EXPECT_EQ(term.colour, 37);
    EXPECT_EQ(term.faults, std::vector<std::string>{});
  }
}

// Terminals whose descriptions ask for padding after their sequences
// ("$<5>"): the padding goes the way the terminal takes it, never as text.
TEST(TerminalConsole, PaddingIsNeverShown) {
  for (const char* name : {"vt100", "vt102", "vt220", "xterm-256color"}) {
    SCOPED_TRACE(name);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    Emulator term(25, 80);
    std::string out;
    {
      TerminalConsole con(pty.slave, TerminalSettings{name, "UTF-8", true});
      fillallbytes(con);
      con.present();
      out = pty.drain();
      term.run(out);
      for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
          ASSERT_EQ(term.ch[r][c], cp437glyph(con.cell(r, c).ch)) << "row " << r << ", column " << c;
      con.release();
      const std::string last = pty.drain();
      term.run(last);
      out += last;
    }
    EXPECT_EQ(out.find("$<"), std::string::npos) << out.substr(0, 200);
    EXPECT_EQ(term.faults, std::vector<std::string>{});
  }
}

// What a terminal hides is what the screen drew past its last row or
// column; blanks there hide nothing.
TEST(TerminalConsole, TellsWhatASmallTerminalHid) {
  struct Case {
    int rows, cols;
    int lastrow;  // the screen: the box on rows 1-17, columns 5-67, and a line
                  // from column 1 of this row to column 44 (0: none)
    bool hidden;
    int drawnrows, drawncols;
  } cases[] = {
      {25, 80, 22, false, 0, 0}, {24, 80, 22, false, 0, 0}, {22, 67, 22, false, 0, 0},
      {21, 80, 22, true, 22, 67}, {25, 66, 22, true, 22, 67}, {17, 80, 0, false, 0, 0},
      {16, 80, 0, true, 17, 67},  {20, 60, 22, true, 22, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) + ", row " + std::to_string(c.lastrow));
    Pty pty(c.rows, c.cols);
    ASSERT_GE(pty.slave, 0);
    TerminalConsole con(pty.slave, kXterm);
    con.cls();
    for (int r = 1; r <= 17; ++r) {
      con.locate(r, 5);
      con.print("\xB3" + std::string(61, ' ') + "\xB3", true);
    }
    con.locate(23, 1);
    con.print(std::string(80, ' '), false);  // blanks reach further and hide nothing
    if (c.lastrow) {
      con.locate(c.lastrow, 1);
      con.print("Code  76 Path not found" + std::string(21, '.'), true);
    }
    con.present();
    // The line is gone from the screen before the end: it was hidden all the same.
    con.cls();
    con.present();
    con.release();
    pty.drain();
    const Console::Hidden h = con.takehidden();
    EXPECT_EQ(bool(h), c.hidden);
    EXPECT_EQ(h.drawnrows, c.drawnrows);
    EXPECT_EQ(h.drawncols, c.drawncols);
    if (c.hidden) {
      EXPECT_EQ(h.rows, c.rows);
      EXPECT_EQ(h.cols, c.cols);
    }
    EXPECT_FALSE(con.takehidden()) << "told once";
  }
}

TEST(TerminalConsole, NothingIsDrawnOnATerminalWithoutCursorAddressing) {
  for (const char* name : {"dumb", "no-such-terminal", ""}) {
    SCOPED_TRACE(name);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    TerminalConsole con(pty.slave, TerminalSettings{name, "UTF-8", true});
    con.print("help", true);  // before the first clear: a teletype
    con.cls();
    con.print("not shown", true);
    con.present();
    con.release();
    EXPECT_FALSE(con.shown());
    EXPECT_EQ(pty.drain(), "help\r\r\n");
  }
}

TEST(TerminalConsole, NoColourSetsNoColours) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Emulator term(25, 80);
  {
    TerminalConsole con(pty.slave, TerminalSettings{"xterm-256color", "UTF-8", false});
    fillallbytes(con);
    con.release();
    term.run(pty.drain());
  }
  EXPECT_EQ(term.attributes, 0);
  EXPECT_EQ(term.ch[4][21], "┤");  // row 5, one row up: the end scrolled
  EXPECT_EQ(term.faults, std::vector<std::string>{});
}

TEST(TerminalConsole, EightColourTerminalShowsBrightColoursBold) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  TerminalConsole con(pty.slave, TerminalSettings{"screen", "UTF-8", true});
  con.cls();
  con.color(12);
  con.print("\xDA", false);
  con.color(1);
  con.print("b", false);
  con.release();
  std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b[1m\x1b[31m┌"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[34mb"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[91m"), std::string::npos) << out;
}

TEST(TerminalConsole, TheLocalesCharacterSetGetsItsOwnBytes) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  {
    TerminalConsole con(pty.slave, TerminalSettings{"xterm-256color", "ISO-8859-1", true});
    con.cls();
    con.locate(1, 1);
    con.print("\xDA\xC4\xBF \x82t\xE1 \xB3\x01\xFF", false);
    con.release();
  }
  std::string out = pty.drain();
  EXPECT_NE(out.find("+-+ \xE9t\xDF |?\xA0"), std::string::npos) << out;
}

// Every byte in several character sets: one printable byte of the set, the
// set's own glyph where it has it, a stand-in otherwise.
TEST(Glyphs, EachByteInTheLocalesSet) {
  struct Case {
    const char* codeset;
    unsigned char byte;
    const char* want;
  } cases[] = {
      {"ISO-8859-1", 0x82, "\xE9"}, {"ISO-8859-1", 0xE1, "\xDF"}, {"ISO-8859-1", 0xFF, "\xA0"},
      {"ISO-8859-1", 0xB3, "|"},     {"ISO-8859-1", 0xBA, "|"},     {"ISO-8859-1", 0xC4, "-"},
      {"ISO-8859-1", 0xCD, "-"},     {"ISO-8859-1", 0xDA, "+"},     {"ISO-8859-1", 0xC5, "+"},
      {"ISO-8859-1", 0xB0, "?"},     {"ISO-8859-1", 0x01, "?"},     {"ISO-8859-1", 0x00, " "},
      {"ISO-8859-1", 'A', "A"},      {"ISO-8859-1", 0x7F, "?"},     {"ISO-8859-15", 0x82, "\xE9"},
      {"ANSI_X3.4-1968", 0x82, "?"}, {"ANSI_X3.4-1968", 0xC4, "-"}, {"KOI8-R", 0xC4, "-"},
      {"EUC-JP", 0xC4, "-"},         {"no-such-set", 0x82, "?"},    {"utf8", 0xC4, "─"},
  };
  for (const Case& c : cases) EXPECT_EQ(Glyphs(c.codeset)[c.byte], c.want) << c.codeset << " " << int(c.byte);
  for (const char* set : {"ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R", "ANSI_X3.4-1968", "EUC-JP"}) {
    Glyphs g(set);
    for (int b = 0; b < 256; ++b) {
      std::string_view v = g[static_cast<unsigned char>(b)];
      ASSERT_EQ(v.size(), 1u) << set << " " << b;
      const auto o = static_cast<unsigned char>(v[0]);
      EXPECT_FALSE(o < 0x20 || (o >= 0x7F && o < 0xA0)) << set << " " << b;
    }
  }
}

TEST(TerminalConsole, ShowsTheLatestScreenWhenPresented) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Emulator term(25, 80);
  TerminalConsole con(pty.slave, kXterm);
  con.cls();
  for (int n = 0; n <= 20000; ++n) {
    con.locate(8, 35);
    con.print(" " + std::to_string(n) + " ", false);
    if (n % 2000 == 0) term.run(pty.drain());  // keep the pty from filling up
  }
  con.present();
  term.run(pty.drain());
  std::string field;
  for (int c = 35; c <= 41; ++c) field += term.ch[8][c];
  EXPECT_EQ(field, " 20000 ");
}

TEST(TerminalConsole, TeletypeBeforeTheFirstClearNothingAfterItOffATerminal) {
  Pipe out;
  {
    TerminalConsole con(out.wr, kXterm);
    con.print("ZEMPLARO command line options:", true);
    con.print("ab", false);
    con.print("\xB3" "c", true);
    EXPECT_EQ(out.drain(), "ZEMPLARO command line options:\r\nab\xB3" "c\r\n");
    con.cls();
    con.print("not shown", true);
    con.present();
    con.release();
  }
  EXPECT_EQ(out.drain(), "");
}

TEST(TerminalConsole, TeletypeOnATerminalPrintsBeforeAnyScreenSequence) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  TerminalConsole con(pty.slave, kXterm);
  con.print("help     This message only.", true);
  // The terminal's own output processing turns the LF into CR LF.
  EXPECT_EQ(pty.drain(), "help     This message only.\r\r\n");
  con.release();  // nothing was drawn, so nothing to put back
  EXPECT_EQ(pty.drain(), "");
}

// --- keyboard -----------------------------------------------------------------

// How many keys inkey() takes out of the given input, up to its end.
int keysin(const std::string& input) {
  Pipe in;
  in.put(input);
  in.closewr();
  TerminalKeyboard kbd(in.rd);
  int keys = 0;
  while (kbd.inkey() && keys < 100) ++keys;
  return keys;
}

TEST(TerminalKeyboard, EachKeyIsTakenWhole) {
  struct Case {
    const char* what;
    std::string input;
    int keys;
  } cases[] = {
      {"letter", "x", 1},
      {"two letters", "ab", 2},
      {"cursor up", "\x1b[A", 1},
      {"F5", "\x1b[15~", 1},
      {"F1", "\x1bOP", 1},
      {"ctrl-right then a letter", "\x1b[1;5Cq", 2},
      {"escape alone", "\x1b", 1},
      {"alt-x", "\x1bx", 1},
      {"a UTF-8 letter", "\xC3\xA9", 1},
      {"enter", "\r", 1},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(keysin(c.input), c.keys) << c.what;
}

TEST(TerminalKeyboard, WaitTakesOneKeyAndLeavesTheNext) {
  Pipe in;
  TerminalKeyboard kbd(in.rd);
  EXPECT_FALSE(kbd.inkey());  // nothing waiting, the input still open
  in.put("\x1b[Bz");
  kbd.waitkey();
  EXPECT_TRUE(kbd.inkey());   // the z
  EXPECT_FALSE(kbd.inkey());
}

TEST(TerminalKeyboard, WaitEndsAtTheEndOfInput) {
  {
    Pipe in;
    in.closewr();
    TerminalKeyboard kbd(in.rd);
    kbd.waitkey();
    kbd.waitkey();  // and again: still at the end
  }
  int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  TerminalKeyboard kbd(null);
  kbd.waitkey();
  EXPECT_FALSE(kbd.inkey());
  ::close(null);
}

TEST(TerminalKeyboard, ReadsATypedKeyInRawModeAndPutsTheModeBack) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  // A key typed while the terminal is in line mode, with no Enter after it.
  ASSERT_EQ(::write(pty.master, "q", 1), 1);
  pty.drain();  // its echo
  TerminalKeyboard kbd(pty.slave);
  kbd.waitkey();
  EXPECT_FALSE(kbd.inkey());
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST(TerminalKeyboard, InterruptDuringTheWaitPutsTheTerminalBack) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalConsole con(pty.slave, kXterm);
    con.cls();
    con.print("waiting", true);
    con.present();
    TerminalKeyboard kbd(pty.slave);
    kbd.waitkey();
    ::_exit(0);
  }
  // Wait until the child's terminal is in raw mode, then interrupt it.
  termios now{};
  for (int i = 0; i < 500; ++i) {
    ::tcgetattr(pty.slave, &now);
    if (!(now.c_lflag & ICANON)) break;
    ::usleep(10000);
  }
  ASSERT_FALSE(now.c_lflag & ICANON);
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  ASSERT_EQ(::tcgetattr(pty.slave, &now), 0);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  std::string out = pty.drain();
  EXPECT_NE(out.find("waiting"), std::string::npos);
  // Normal attributes, the cursor shown, on the row under "waiting".
  EXPECT_TRUE(out.ends_with("\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[2;1H")) << out.substr(out.size() > 40 ? out.size() - 40 : 0);
}

// The terminal's modes of a pty, polled until `raw` says what they are to be
// (a few seconds at most).
bool modesbecome(int fd, bool raw) {
  termios now{};
  for (int i = 0; i < 500; ++i) {
    if (::tcgetattr(fd, &now) == 0 && !(now.c_lflag & ICANON) == raw) return true;
    ::usleep(10000);
  }
  return false;
}

// Reads the program's output until it holds `text` (a few seconds at most).
std::string outputuntil(Pty& pty, const std::string& text) {
  std::string got;
  for (int i = 0; i < 100 && got.find(text) == std::string::npos; ++i) got += pty.drain();
  return got;
}

TEST(TerminalKeyboard, StopAndGoOnAtTheWaitThenOneKeyEndsIt) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);  // a group of its own, which a stop signal stops
    TerminalConsole con(pty.slave, kXterm);
    con.cls();
    con.print("waiting", true);
    con.present();
    TerminalKeyboard kbd(pty.slave);
    kbd.waitkey();
    con.release();
    ::_exit(0);
  }
  ASSERT_TRUE(modesbecome(pty.slave, true));
  EXPECT_NE(outputuntil(pty, "waiting").find("waiting"), std::string::npos);

  // Ctrl-Z: the terminal in line mode, normal colours, the cursor below.
  ::kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(modesbecome(pty.slave, false));
  EXPECT_TRUE(pty.drain().ends_with("\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[2;1H"));

  // fg: raw mode again and the screen drawn afresh.
  ::kill(child, SIGCONT);
  EXPECT_TRUE(modesbecome(pty.slave, true));
  std::string again = outputuntil(pty, "waiting");
  EXPECT_NE(again.find("\x1b[H\x1b[2J"), std::string::npos) << again;
  EXPECT_NE(again.find("waiting"), std::string::npos) << again;

  // A new size while it waits: drawn afresh once more.
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ::ioctl(pty.slave, TIOCSWINSZ, &ws);
  ::kill(child, SIGWINCH);
  std::string resized = outputuntil(pty, "waiting");
  EXPECT_NE(resized.find("\x1b[H\x1b[2J"), std::string::npos) << resized;

  // One key, without Enter, ends the wait.
  ASSERT_EQ(::write(pty.master, "x", 1), 1);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(modesbecome(pty.slave, false));
}

TEST(TerminalKeyboard, OnlyATerminalIsInteractive) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Pipe in;
  EXPECT_TRUE(TerminalKeyboard(pty.slave).interactive());
  EXPECT_FALSE(TerminalKeyboard(in.rd).interactive());
}

}  // namespace
}  // namespace zem
