#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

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

struct Glyphs {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> size{};

  // Splits a UTF-8 text into its characters, one for each byte from `first`.
  void take(std::string_view text, int first) {
    int b = first;
    for (std::size_t i = 0; i < text.size(); ++b) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      std::copy_n(text.data() + i, n, bytes[b].data());
      size[b] = static_cast<unsigned char>(n);
      i += n;
    }
  }
  Glyphs() {
    take(kLow, 0);
    for (int b = 32; b < 127; ++b) {
      bytes[b][0] = static_cast<char>(b);
      size[b] = 1;
    }
    take(kHigh, 127);
  }
};

const Glyphs& glyphs() {
  static const Glyphs g;
  return g;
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

void appendnum(std::string& s, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) s += buf[--len];
}

// --- putting the terminal back at Ctrl-C and at a termination signal -------

// The terminal turns the LF into CR LF.
constexpr char kResetTerminal[] = "\x1b[0m\x1b[?25h\n";

volatile sig_atomic_t g_drawing = 0;  // the console has drawn on its terminal
int g_outfd = -1;
volatile sig_atomic_t g_raw = 0;  // the keyboard's terminal is in raw mode
int g_infd = -1;
termios g_saved{};
constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction g_old[2];
bool g_installed = false;

void onsignal(int sig) {
  int keep = errno;
  if (g_raw) ::tcsetattr(g_infd, TCSANOW, &g_saved);
  if (g_drawing) {
    ssize_t w = ::write(g_outfd, kResetTerminal, sizeof kResetTerminal - 1);
    (void)w;
  }
  // The handler that was there before decides what the signal does now.
  for (int i = 0; i < 2; ++i)
    if (kSignals[i] == sig) ::sigaction(sig, &g_old[i], nullptr);
  errno = keep;
  ::raise(sig);
}

void installhandlers() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction sa {};
  sa.sa_handler = onsignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &sa, &g_old[i]);
}

}  // namespace

std::string_view cp437glyph(unsigned char byte) {
  const Glyphs& g = glyphs();
  return {g.bytes[byte].data(), g.size[byte]};
}

int ansicolour(int pc) {
  // PC order: black, blue, green, cyan, red, magenta, brown, grey.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8 ? 90 : 30) + kAnsi[pc & 7];
}

// --- console ------------------------------------------------------------------

TerminalConsole::TerminalConsole(int outfd) : outfd_(outfd), tty_(::isatty(outfd) == 1) {
  glyphs();
}

TerminalConsole::~TerminalConsole() { release(); }

void TerminalConsole::cls() {
  ScreenModel::cls();
  teletype_ = false;
  if (!tty_) return;
  if (!live_) {
    live_ = true;
    installhandlers();
    g_outfd = outfd_;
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
  if (now < nextdraw_) return;
  nextdraw_ = now + kFrameMs;
  draw();
}

void TerminalConsole::present() {
  if (!live_) return;
  nextdraw_ = nowms() + kFrameMs;
  draw();
}

void TerminalConsole::emit(std::string_view bytes) { out_.append(bytes); }

void TerminalConsole::draw() {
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

  const Glyphs& g = glyphs();
  out_.clear();
  emit("\x1b[?25l");
  if (clear_) emit("\x1b[0m\x1b[H\x1b[2J");
  clear_ = false;
  int shownrows = std::min(rows, kRows);
  int showncols = std::min(cols, kCols);
  int fg = -1;
  for (int r = 1; r <= shownrows; ++r) {
    if (!(dirty & (1u << (r - 1)))) continue;
    emit("\x1b[");
    appendnum(out_, r);
    emit(";1H");
    for (int c = 1; c <= showncols; ++c) {
      const Cell& cell = this->cell(r, c);
      if (cell.fg != fg) {
        fg = cell.fg;
        emit("\x1b[0;40;");
        appendnum(out_, ansicolour(fg));
        emit("m");
      }
      out_.append(g.bytes[cell.ch].data(), g.size[cell.ch]);
    }
  }
  // The cursor where the screen's cursor is, when that lies on the terminal.
  if (row() <= rows && col() <= cols) {
    emit("\x1b[");
    appendnum(out_, row());
    emit(";");
    appendnum(out_, col());
    emit("H\x1b[?25h");
  }
  writeall(outfd_, out_.data(), out_.size());
}

void TerminalConsole::release() {
  if (!live_) return;
  present();
  live_ = false;
  // The prompt that follows goes under the screen when the terminal has room
  // for it, otherwise on the row of the screen's cursor; the screen stays.
  out_.clear();
  emit("\x1b[");
  appendnum(out_, termrows_ > kRows ? kRows + 1 : std::min(row(), termrows_));
  emit(";1H\x1b[0m\x1b[?25h");
  writeall(outfd_, out_.data(), out_.size());
  g_drawing = 0;
}

// --- keyboard -----------------------------------------------------------------

namespace {

// Non-canonical mode without echo for as long as a key is being read, when
// the input is a terminal. Signals (Ctrl-C) stay on.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    installhandlers();
    g_infd = fd;
    g_saved = saved_;
    g_raw = 1;
    // TCSANOW: keys typed before the wait must stay in the buffer.
    on_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!on_) g_raw = 0;
  }
  ~RawMode() {
    if (!on_) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    g_raw = 0;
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

bool TerminalKeyboard::inkey() {
  RawMode raw(infd_);
  pollfd p{infd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (!(p.revents & POLLIN)) return false;
  return takekey(infd_) == 1;
}

void TerminalKeyboard::waitkey() {
  RawMode raw(infd_);
  pollfd p{infd_, POLLIN, 0};
  for (;;) {
    int rc = ::poll(&p, 1, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p.revents & POLLNVAL) return;
    // POLLHUP without data, a read of 0 bytes or an error: the end of input.
    if (takekey(infd_) != -1) return;
  }
}

}  // namespace zem
