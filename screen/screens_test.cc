#include "screen/screens.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/errortrap.h"
#include "screen/box.h"
#include "screen/fields.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using testing::Rig;

// Code page 437 frame bytes.
constexpr char TL = '\xDA', TR = '\xBF', BL = '\xC0', BR = '\xD9', LT = '\xC3', RT = '\xB4',
               TT = '\xC2', BT = '\xC1', V = '\xB3', H = '\xC4';

std::string c(char ch) { return std::string(1, ch); }
std::string h(int n) { return std::string(n, H); }
std::string b(int n) { return std::string(n, ' '); }

// One string of the tables: its first column, colour and bytes.
struct Seg {
  int col;
  int colour;
  std::string text;
};

// The whole screen as expected: characters, and colours (-1: any colour).
struct Screen {
  std::array<std::string, kRows + 1> ch;
  std::array<std::array<int, kCols + 1>, kRows + 1> fg;

  Screen() {
    for (auto& r : ch) r = std::string(kCols, ' ');
    for (auto& r : fg) r.fill(-1);
  }
  static Screen of(const ScreenModel& m) {
    Screen s;
    for (int r = 1; r <= kRows; ++r) {
      s.ch[r] = m.rowtext(r);
      for (int col = 1; col <= kCols; ++col) s.fg[r][col] = m.cell(r, col).fg;
    }
    return s;
  }
  // Puts a row's strings in place; they must follow one another without gap
  // and add up to `width` columns from `first`.
  void put(int row, int first, int width, const std::vector<Seg>& segs) {
    int col = first;
    for (const Seg& s : segs) {
      ASSERT_EQ(s.col, col) << "row " << row;
      ch[row].replace(col - 1, s.text.size(), s.text);
      for (std::size_t i = 0; i < s.text.size(); ++i) fg[row][col + i] = s.colour;
      col += static_cast<int>(s.text.size());
    }
    ASSERT_EQ(col - first, width) << "row " << row;
  }
};

void expectscreen(const ScreenModel& m, const Screen& want) {
  for (int r = 1; r <= kRows; ++r) {
    EXPECT_EQ(m.rowtext(r), want.ch[r]) << "characters of row " << r;
    for (int col = 1; col <= kCols; ++col) {
      if (want.fg[r][col] < 0) continue;
      EXPECT_EQ(m.cell(r, col).fg, want.fg[r][col]) << "colour of row " << r << ", column " << col;
      if (m.cell(r, col).fg != want.fg[r][col]) break;
    }
  }
}

// The status box as its table gives it, built from the counts of frame
// characters and blanks.
void putstatusbox(Screen& s) {
  const int w = 63;
  s.put(1, 5, w, {{5, 12, c(TL) + h(20) + c(TT) + h(14) + c(TT) + h(25) + c(TR)}});
  s.put(2, 5, w,
        {{5, 14, c(LT) + h(20) + c(RT)}, {27, 5, " ZEMPLARO 3.2 "}, {41, 14, c(LT) + h(25) + c(RT)}});
  s.put(3, 5, w, {{5, 11, c(LT) + h(20) + c(BT) + h(14) + c(BT) + h(25) + c(RT)}});
  s.put(4, 5, w, {{5, 10, c(V) + b(61) + c(V)}});
  s.put(5, 5, w,
        {{5, 12, c(V) + " "}, {7, 6, "Extracting binaries from QV group:" + b(6)}, {47, 12, b(20) + c(V)}});
  s.put(6, 5, w, {{5, 14, c(V) + b(61) + c(V)}});
  s.put(7, 5, w, {{5, 11, c(V) + b(10)}, {16, 6, "Input file size:"}, {32, 11, b(35) + c(V)}});
  s.put(8, 5, w, {{5, 12, c(V) + b(4)}, {10, 6, "Read at byte position:"}, {32, 12, b(35) + c(V)}});
  s.put(9, 5, w, {{5, 14, c(V) + b(7)}, {13, 6, b(4) + "Message number:"}, {32, 14, b(35) + c(V)}});
  s.put(10, 5, w, {{5, 14, c(V) + b(61) + c(V)}});
  s.put(11, 5, w, {{5, 11, c(V) + b(7)}, {13, 6, b(5) + "BASE64s saved:"}, {32, 11, b(35) + c(V)}});
  s.put(12, 5, w, {{5, 11, c(V) + b(7)}, {13, 6, b(3) + "UUENCODEs saved:"}, {32, 11, b(35) + c(V)}});
  s.put(13, 5, w, {{5, 12, c(V) + b(61) + c(V)}});
  s.put(14, 5, w, {{5, 14, c(V) + b(7)}, {13, 6, b(7) + "YENCs saved:"}, {32, 14, b(35) + c(V)}});
  s.put(15, 5, w, {{5, 11, c(LT) + h(18) + c(TT) + h(23) + c(TT) + h(18) + c(RT)}});
  s.put(16, 5, w,
        {{5, 10, c(LT) + h(18) + c(RT)}, {25, 5, " by Orvel K. Damsworth "}, {48, 10, c(LT) + h(18) + c(RT)}});
  s.put(17, 5, w, {{5, 12, c(BL) + h(18) + c(BT) + h(23) + c(BT) + h(18) + c(BR)}});
}

void putclosingbox(Screen& s) {
  const int w = 61;
  s.put(17, 6, w, {{6, 12, c(TT) + h(17) + c(BT) + h(23) + c(BT) + h(17) + c(TT)}});
  s.put(18, 6, w,
        {{6, 14, c(V) + " "},
         {8, 1, "ZEMPLARO has finished processing." + b(2) + "Press any key now" + b(2)},
         {62, 14, b(4) + c(V)}});
  s.put(19, 6, w,
        {{6, 11, c(V) + " "},
         {8, 1, "and you will enter the Quovanda message viewing menu." + b(4)},
         {65, 11, " " + c(V)}});
  s.put(20, 6, w, {{6, 10, c(BL) + h(59) + c(BR)}});
}

// Fills every cell with a letter of its row, in colour 3.
void scribble(ScreenModel& m) {
  m.color(3);
  for (int r = 1; r <= kRows; ++r) {
    m.locate(r, 1);
    m.print(std::string(kCols, static_cast<char>('a' + r - 1)), false);
  }
}

TEST(StatusScreen, DrawsTheWholeBoxOnAClearedScreen) {
  Rig rig;
  scribble(rig.screen);
  rig.sys.err.trap = TrapMode::kSkip;
  statusscreen(rig.sys);

  Screen want;
  putstatusbox(want);
  expectscreen(rig.screen, want);
  EXPECT_EQ(rig.screen.row(), 18);
  EXPECT_EQ(rig.screen.col(), 1);
  EXPECT_EQ(rig.screen.colour(), kBrightWhite);
  EXPECT_EQ(rig.sys.err.procname, "statusscreen");
  EXPECT_EQ(rig.sys.err.trap, TrapMode::kOrdinary);
}

TEST(StatusScreen, FieldsLieInsideTheBoxRows) {
  // The value fields start where the labels leave room: columns 32 to 34
  // are blank, and each field's row carries its label.
  Rig rig;
  statusscreen(rig.sys);
  for (Field f : {kSizeField, kPositionField, kMessageField, kBase64Field, kUuencodeField}) {
    EXPECT_EQ(rig.screen.rowtext(f.row).substr(30, 4), ":   ") << "row " << f.row;
    EXPECT_EQ(f.col, 35);
  }
  EXPECT_EQ(rig.screen.rowtext(kGroupNameField.row).substr(34, kGroupNameField.col - 35), "group:       ");
}

TEST(FinishScreen, HangsUnderTheStatusBoxAndJoinsIt) {
  Rig rig;
  scribble(rig.screen);
  statusscreen(rig.sys);
  // What the run left on the screen: a value, an error line, and writes
  // around the box that the closing box must leave alone.
  printat(rig.sys, kGroupNameField.row, kGroupNameField.col, "ALT.BINARIES.TEST");
  color(rig.sys, 6);
  printat(rig.sys, kErrorLine.row, kErrorLine.col, "Code  53 File not found in uucat");
  for (int r : {18, 19, 20}) {
    locate(rig.sys, r, 1);
    print(rig.sys, "12345", false);
    locate(rig.sys, r, 67);
    print(rig.sys, "ABCDEFGHIJKLMN", false);
  }
  locate(rig.sys, 20, 6);
  print(rig.sys, std::string(23, '#'), false);  // reaches column 28
  Screen want = Screen::of(rig.screen);
  rig.kbd.press();

  finishscreen(rig.sys);

  want.put(20, 1, 28, {{1, 6, b(28)}});  // in the colour set last
  putclosingbox(want);
  expectscreen(rig.screen, want);
  // Row 17 joined: the status box's corners stay, ┴ in columns 24 and 48.
  EXPECT_EQ(rig.screen.rowtext(17).substr(4, 63),
            c(BL) + c(TT) + h(17) + c(BT) + h(23) + c(BT) + h(17) + c(TT) + c(BR));
  for (int col = 5; col <= 67; ++col) EXPECT_EQ(rig.screen.cell(17, col).fg, kLightRed) << col;
  EXPECT_EQ(rig.screen.cell(17, 24).ch, static_cast<unsigned char>(BT));
  EXPECT_EQ(rig.screen.cell(17, 48).ch, static_cast<unsigned char>(BT));

  EXPECT_EQ(rig.screen.row(), 21);
  EXPECT_EQ(rig.screen.col(), 1);
  EXPECT_EQ(rig.screen.colour(), kLightGreen);
  EXPECT_EQ(rig.sys.err.procname, "finishscreen");
  EXPECT_EQ(rig.kbd.taken(), 1);
  EXPECT_EQ(rig.kbd.waiting(), 0);
}

TEST(FinishScreen, StandsAloneWithoutAStatusBox) {
  Rig rig;
  cls(rig.sys);
  color(rig.sys, 6);
  printat(rig.sys, kStatusLine.row, kStatusLine.col, "Fixing applefile results...");
  Screen want = Screen::of(rig.screen);

  finishscreen(rig.sys);

  want.put(20, 1, 28, {{1, 6, b(28)}});
  putclosingbox(want);
  expectscreen(rig.screen, want);
  EXPECT_EQ(rig.screen.rowtext(17),
            b(5) + c(TT) + h(17) + c(BT) + h(23) + c(BT) + h(17) + c(TT) + b(14));
  EXPECT_EQ(rig.screen.row(), 21);
  EXPECT_EQ(rig.screen.colour(), kLightGreen);
}

// Records what was on the screen, and whether it had been presented, when
// the wait began.
struct WatchingConsole : ScreenModel {
  int presents = 0;
  void present() override { ++presents; }
};

struct WatchingKeyboard : Keyboard {
  WatchingConsole* con = nullptr;
  int presentsatwait = -1;
  std::string row20atwait;
  int inkeys = 0;
  bool inkey() override { return ++inkeys, true; }
  void waitkey() override {
    presentsatwait = con->presents;
    row20atwait = con->rowtext(20);
  }
};

TEST(FinishScreen, PresentsTheDrawnBoxThenWaitsOnce) {
  Rig rig;
  WatchingConsole con;
  WatchingKeyboard kbd;
  kbd.con = &con;
  Sys sys{Platform{rig.fs, con, kbd, rig.shell, rig.exec}};
  testing::armlog(sys, rig.dosdir());

  finishscreen(sys);

  EXPECT_EQ(kbd.presentsatwait, 1);
  EXPECT_EQ(kbd.row20atwait, b(5) + c(BL) + h(59) + c(BR) + b(14));
  EXPECT_EQ(kbd.inkeys, 0);  // the wait is one blocking call, not a loop of polls
}

TEST(BoxText, TurnsFrameShapesIntoCodePage437) {
  EXPECT_EQ(boxtext("┌┐└┘├┤┬┴│─"), "\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1\xB3\xC4");
  EXPECT_EQ(boxtext(" ZEMPLARO 3.2 "), " ZEMPLARO 3.2 ");
  EXPECT_EQ(boxtext("│ a─b"), "\xB3 a\xC4" "b");
}

}  // namespace
}  // namespace zem
