#include "platform/terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/signals.h"
#include "platform/terminfo.h"

namespace zem {

namespace {

// Code page 437, 16 glyphs a line, for the bytes 0-31 and 127-255.
constexpr std::string_view kLow =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::string_view kHigh =
    "⌂"
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The UTF-8 glyphs, one for each byte from `first`.
void utf8glyphs(std::string_view text, int first, std::array<std::string_view, 256>& out) {
  int b = first;
  for (std::size_t i = 0; i < text.size(); ++b) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out[b] = text.substr(i, n);
    i += n;
  }
}

const std::array<std::string_view, 256>& utf8table() {
  static const std::array<std::string_view, 256> table = [] {
    static char ascii[128];
    std::array<std::string_view, 256> t{};
    utf8glyphs(kLow, 0, t);
    for (int b = 32; b < 127; ++b) {
      ascii[b] = static_cast<char>(b);
      t[b] = std::string_view(&ascii[b], 1);
    }
    utf8glyphs(kHigh, 127, t);
    return t;
  }();
  return table;
}

bool isutf8(std::string_view codeset) {
  std::string s;
  for (char c : codeset)
    if (c != '-' && c != '_') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s == "UTF8";
}

// The ASCII stand-in of a byte whose glyph a character set lacks.
char standin(unsigned char b) {
  if (b == 0xC4 || b == 0xCD) return '-';
  if (b == 0xB3 || b == 0xBA) return '|';
  if (b >= 0xB3 && b <= 0xDA) return '+';  // corners, tees and crossings
  return '?';
}

long long nowms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void writeall(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that is gone takes nothing more
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// --- putting the terminal back at an end, a stop, and going on --------------

// What the handlers may touch. They run on the program's thread only (the
// helper threads block signals), where they may interrupt it anywhere: each
// record is complete before the flag that lets a handler read it is set, and
// is not changed while the flag is set. The farewell (normal colours, cursor
// shown, below the screen) is kept in two buffers so that a handler never
// reads one being written.
constexpr std::size_t kFarewellMax = 256;
char g_farewell[2][kFarewellMax];
volatile sig_atomic_t g_farewelllen[2] = {0, 0};
volatile sig_atomic_t g_farewellnow = 0;
volatile sig_atomic_t g_drawing = 0;  // the console is drawing on its terminal
volatile sig_atomic_t g_outfd = -1;   // ... on this descriptor
volatile sig_atomic_t g_raw = 0;      // the keyboard's terminal is in raw mode:
volatile sig_atomic_t g_infd = -1;    // its descriptor and modes
termios g_cooked{};
termios g_rawmodes{};
volatile sig_atomic_t g_redraw = 0;  // the screen is to be drawn afresh
int g_wake[2] = {-1, -1};            // a byte here wakes the wait for a key
TerminalConsole* g_console = nullptr;
struct sigaction g_stopaction {};

void wake() {
  if (g_wake[1] < 0) return;
  char b = 1;
  ssize_t w = ::write(g_wake[1], &b, 1);
  (void)w;
}

void putback() {
  if (g_raw) ::tcsetattr(g_infd, TCSANOW, &g_cooked);
  if (g_drawing) {
    const int i = g_farewellnow;
    writeall(g_outfd, g_farewell[i], static_cast<std::size_t>(g_farewelllen[i]));
  }
}

void goon() {
  if (g_raw) ::tcsetattr(g_infd, TCSANOW, &g_rawmodes);
  g_redraw = 1;
  wake();
}

void onstop(int) {
  const int keep = errno;
  putback();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, nullptr);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stopped here until SIGCONT
  ::sigaction(SIGTSTP, &g_stopaction, nullptr);
  goon();
  errno = keep;
}

void oncontinue(int) {
  const int keep = errno;
  goon();
  errno = keep;
}

void onresize(int) {
  const int keep = errno;
  g_redraw = 1;
  wake();
  errno = keep;
}

void installhandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atendsignal(putback);
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction now {};
  ::sigaction(SIGTSTP, nullptr, &now);
  if (now.sa_handler != SIG_IGN) {
    sa.sa_handler = onstop;
    g_stopaction = sa;
    ::sigaction(SIGTSTP, &sa, nullptr);
  }
  sa.sa_handler = oncontinue;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = onresize;
  ::sigaction(SIGWINCH, &sa, nullptr);
}

// Takes out what woke the wait, and draws the screen afresh if asked.
void takewake() {
  char buf[64];
  if (g_wake[0] >= 0)
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
  if (g_redraw && g_console) g_console->redraw();
}

}  // namespace

// --- glyphs and colours -------------------------------------------------------

Glyphs::Glyphs(std::string_view codeset) {
  const auto& utf8 = utf8table();
  if (isutf8(codeset)) {
    for (int b = 0; b < 256; ++b) {
      std::copy(utf8[b].begin(), utf8[b].end(), bytes_[b].data());
      size_[b] = static_cast<unsigned char>(utf8[b].size());
    }
    return;
  }
  iconv_t cd = ::iconv_open(std::string(codeset).c_str(), "UTF-8");
  for (int b = 0; b < 256; ++b) {
    size_[b] = 1;
    if (b >= 32 && b < 127) {
      bytes_[b][0] = static_cast<char>(b);
      continue;
    }
    bytes_[b][0] = b == 0 ? ' ' : standin(static_cast<unsigned char>(b));
    if (b == 0 || cd == reinterpret_cast<iconv_t>(-1)) continue;
    // Only a glyph of one byte, and none that the set uses for control: a
    // glyph of several bytes may take two columns, or be a control sequence.
    char in[4], out[8];
    std::copy(utf8[b].begin(), utf8[b].end(), in);
    char* ip = in;
    char* op = out;
    std::size_t il = utf8[b].size(), ol = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) continue;
    if (op - out != 1) continue;
    const auto got = static_cast<unsigned char>(out[0]);
    if (got < 0x20 || (got >= 0x7F && got < 0xA0)) continue;
    bytes_[b][0] = out[0];
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd);
}

std::string_view cp437glyph(unsigned char byte) { return utf8table()[byte]; }

int ansicolour(int pc) {
  // PC order: black, blue, green, cyan, red, magenta, brown, grey.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8 ? 90 : 30) + kAnsi[pc & 7];
}

TerminalSettings hostsettings() {
  TerminalSettings s;
  if (const char* t = std::getenv("TERM")) s.term = t;
  s.colour = std::getenv("NO_COLOR") == nullptr;
  // The locale is only asked, never set: the program's own text handling
  // stays that of the C locale.
  if (locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    s.codeset = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
  } else {
    // A locale that is named but not installed: its name tells the set.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    std::string n = name ? name : "";
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.codeset = n.find("utf-8") != std::string::npos || n.find("utf8") != std::string::npos ? "UTF-8" : "ANSI_X3.4-1968";
  }
  return s;
}

// --- console ------------------------------------------------------------------

TerminalConsole::TerminalConsole(int outfd, const TerminalSettings& settings)
    : outfd_(outfd), tty_(::isatty(outfd) == 1), glyphs_(settings.codeset) {
  TermInfo info;
  if (tty_ && loadterminfo(settings.term, outfd, settings.colour, info)) {
    drawable_ = true;
    at_ = std::move(info.at);
    colours_ = std::move(info.colours);
    clear_seq_ = std::move(info.clear);
    hide_ = std::move(info.hide);
    show_ = std::move(info.show);
    normal_ = std::move(info.normal);
  }
}

TerminalConsole::~TerminalConsole() {
  release();
  if (g_console == this) g_console = nullptr;
}

void TerminalConsole::cls() {
  ScreenModel::cls();
  teletype_ = false;
  if (!drawable_) return;
  if (!live_) {
    live_ = true;
    installhandlers();
    g_outfd = outfd_;
    g_console = this;
    keepfarewell();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_drawing = 1;
  }
  clear_ = true;
  throttle();
}

void TerminalConsole::print(std::string_view text, bool newline) {
  ScreenModel::print(text, newline);
  if (live_) {
    throttle();
  } else if (teletype_) {
    writeall(outfd_, text.data(), text.size());
    if (newline) writeall(outfd_, "\r\n", 2);
  }
}

void TerminalConsole::throttle() {
  long long now = nowms();
  if (now < nextdraw_ && !g_redraw) return;
  nextdraw_ = now + kFrameMs;
  draw();
}

void TerminalConsole::present() {
  if (!live_) return;
  nextdraw_ = nowms() + kFrameMs;
  draw();
}

void TerminalConsole::redraw() {
  g_redraw = 0;
  if (!live_) return;
  clear_ = true;
  present();
}

void TerminalConsole::draw() {
  if (g_redraw) {
    g_redraw = 0;
    clear_ = true;
  }
  unsigned dirty = takedirty();
  winsize ws{};
  int rows = kRows, cols = kCols;
  if (::ioctl(outfd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  if (rows != termrows_ || cols != termcols_) {
    // A new size: the terminal may have moved or dropped what it showed.
    termrows_ = rows;
    termcols_ = cols;
    clear_ = true;
  }
  if (clear_) dirty = (1u << kRows) - 1;
  if (dirty == 0) return;
  if (rows < kRows || cols < kCols) notehidden(rows, cols);

  out_.clear();
  emit(hide_);
  if (clear_) emit(normal_), emit(clear_seq_);
  clear_ = false;
  int shownrows = std::min(rows, kRows);
  int showncols = std::min(cols, kCols);
  int fg = -1;
  for (int r = 1; r <= shownrows; ++r) {
    if (!(dirty & (1u << (r - 1)))) continue;
    emit(at(r, 1));
    for (int c = 1; c <= showncols; ++c) {
      const Cell& cell = this->cell(r, c);
      if (cell.fg != fg) {
        fg = cell.fg;
        emit(colours_[fg]);
      }
      emit(glyphs_[cell.ch]);
    }
  }
  // The cursor where the screen's cursor is, when that lies on the terminal.
  if (row() <= rows && col() <= cols) {
    emit(at(row(), col()));
    emit(show_);
  }
  writeall(outfd_, out_.data(), out_.size());
  keepfarewell();
}

namespace {
bool blank(unsigned char ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }
}  // namespace

void TerminalConsole::notehidden(int rows, int cols) {
  // How far the screen reaches: its last row and column that are not blank.
  int lastrow = 0, lastcol = 0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = kCols; c >= 1; --c)
      if (!blank(cell(r, c).ch)) {
        lastrow = r;
        lastcol = std::max(lastcol, c);
        break;
      }
  if (lastrow <= rows && lastcol <= cols) return;
  if (!hidden_ || rows * cols < hidden_.rows * hidden_.cols) hidden_.rows = rows, hidden_.cols = cols;
  hidden_.drawnrows = std::max(hidden_.drawnrows, lastrow);
  hidden_.drawncols = std::max(hidden_.drawncols, lastcol);
}

Console::Hidden TerminalConsole::takehidden() {
  const Hidden h = hidden_;
  hidden_ = Hidden{};
  return h;
}

std::string TerminalConsole::farewell() const {
  // The row below the last one that shows anything.
  int last = 0;
  for (int r = std::min(std::max(termrows_, 1), kRows); r >= 1 && last == 0; --r)
    for (int c = 1; c <= kCols; ++c)
      if (cell(r, c).ch != ' ') {
        last = r;
        break;
      }
  std::string s = normal_ + show_;
  if (termrows_ <= 0 || last + 1 <= termrows_) return s + at(last + 1, 1);
  // The screen reaches the terminal's last row: the prompt goes on a new one.
  return s + at(std::min(termrows_, kRows), 1) + "\n";
}

void TerminalConsole::keepfarewell() const {
  const std::string s = farewell();
  if (s.size() > kFarewellMax) return;
  const int next = 1 - g_farewellnow;
  std::memcpy(g_farewell[next], s.data(), s.size());
  g_farewelllen[next] = static_cast<sig_atomic_t>(s.size());
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_farewellnow = next;
}

void TerminalConsole::release() {
  if (!live_) return;
  present();
  live_ = false;
  g_drawing = 0;
  const std::string s = farewell();
  writeall(outfd_, s.data(), s.size());
}

// --- keyboard -----------------------------------------------------------------

namespace {

// Non-canonical mode without echo for as long as a key is being read, when
// the input is a terminal. Signals (Ctrl-C, Ctrl-Z) stay on.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    installhandlers();
    g_raw = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_infd = fd;
    g_cooked = saved_;
    g_rawmodes = raw;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_raw = 1;
    // TCSANOW: keys typed before the wait must stay in the buffer.
    on_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!on_) g_raw = 0;
  }
  ~RawMode() {
    if (!on_) return;
    g_raw = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool on_ = false;
};

// The time the rest of a key may take to arrive after its first byte; a
// terminal sends a key's bytes together.
constexpr int kKeyRestMs = 30;

// Reads one more byte of a key, when it comes within kKeyRestMs.
bool nextbyte(int fd, unsigned char& b) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int rc = ::poll(&p, 1, kKeyRestMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    ssize_t n = ::read(fd, &b, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

// Takes out the rest of the key that began with `first`.
void restofkey(int fd, unsigned char first) {
  unsigned char b = 0;
  if (first == 0x1B) {
    if (!nextbyte(fd, b)) return;  // the Escape key itself
    if (b == '[') {
      // CSI: parameter and intermediate bytes, then one final byte.
      for (int i = 0; i < 32 && nextbyte(fd, b); ++i)
        if (b >= 0x40 && b <= 0x7E) return;
    } else if (b == 'O') {
      nextbyte(fd, b);  // SS3: one byte follows (F1-F4, keypad)
    }
    return;  // otherwise Alt with a key: the two bytes are one key
  }
  int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
  for (int i = 0; i < more; ++i) {
    if (!nextbyte(fd, b)) return;
  }
}

// 1 a key was taken, 0 input is at its end, -1 no byte (yet).
int takekey(int fd) {
  unsigned char b = 0;
  ssize_t n;
  do n = ::read(fd, &b, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) {
    restofkey(fd, b);
    return 1;
  }
  if (n == 0) return 0;
  return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int infd) : infd_(infd) {}
TerminalKeyboard::~TerminalKeyboard() = default;

bool TerminalKeyboard::interactive() const { return ::isatty(infd_) == 1; }

bool TerminalKeyboard::inkey() {
  RawMode raw(infd_);
  pollfd p{infd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (!(p.revents & POLLIN)) return false;
  return takekey(infd_) == 1;
}

void TerminalKeyboard::waitkey() {
  RawMode raw(infd_);
  pollfd p[2] = {{infd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const nfds_t n = g_wake[0] >= 0 ? 2 : 1;
  for (;;) {
    int rc = ::poll(p, n, -1);
    if (rc < 0) {
      if (errno != EINTR) return;
      takewake();
      continue;
    }
    if (n == 2 && (p[1].revents & POLLIN)) takewake();
    if (p[0].revents == 0) continue;
    if (p[0].revents & POLLNVAL) return;
    // POLLHUP without data, a read of 0 bytes or an error: the end of input.
    if (takekey(infd_) != -1) return;
  }
}

}  // namespace zem
