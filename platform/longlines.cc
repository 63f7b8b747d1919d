// Long lines: the head of a line of more than kLineHead bytes, and its rest
// read in pieces, written after the head, or skipped (see dosfiles.h).
#include <algorithm>
#include <cstring>

#include "platform/doscodes.h"
#include "platform/dosfiles.h"

namespace zem {

int DosFiles::gather(Slot& s, bool& whole) {
  s.spill.clear();
  for (;;) {
    if (s.head == s.tail) {
      if (!s.exhausted)
        if (int r = fill(s)) return r;
      if (s.exhausted) {
        whole = true;  // a last line without line end keeps every byte
        return kOk;
      }
    }
    const char* from = s.buf.data() + s.head;
    const std::size_t avail = s.tail - s.head;
    const std::size_t room = kLineHead - s.spill.size();
    if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', std::min(avail, room + 1)))) {
      const auto n = static_cast<std::size_t>(nl - from);
      s.spill.append(from, n);
      // The CR is looked for where it was read where it can be: reading it
      // back from the line just written stalls the processor.
      if (n > 0 ? from[n - 1] == '\r' : !s.spill.empty() && s.spill.back() == '\r') s.spill.pop_back();
      s.head += n + 1;
      s.pos += static_cast<long long>(n + 1);
      whole = true;
      return kOk;
    }
    const std::size_t take = std::min(avail, room);
    s.spill.append(from, take);
    s.head += take;
    s.pos += static_cast<long long>(take);
    if (s.spill.size() == kLineHead) return endsnext(s, whole);
  }
}

int DosFiles::endsnext(Slot& s, bool& whole) {
  whole = true;
  if (s.head == s.tail && !s.exhausted)
    if (int r = fill(s)) return r;
  if (s.head == s.tail) return kOk;  // the file's end
  const char* from = s.buf.data() + s.head;
  const std::size_t avail = s.tail - s.head;
  const std::size_t end = from[0] == '\n' ? 1 : from[0] != '\r' ? 0 : avail == 1 ? 3 : from[1] == '\n' ? 2 : 0;
  if (end == 1 || end == 2) {
    s.head += end;
    s.pos += static_cast<long long>(end);
    return kOk;
  }
  if (end == 3) {
    // A CR that ends the bytes read: the next byte decides; the CR is
    // held back as the rest's first byte meanwhile.
    ++s.head;
    ++s.pos;
    s.restcr = true;
    if (!s.exhausted)
      if (int r = fill(s)) return r;
    if (s.head < s.tail && s.buf[s.head] == '\n') {
      ++s.head;
      ++s.pos;
      s.restcr = false;
      return kOk;
    }
  }
  whole = false;
  return kOk;
}

namespace {

bool isblankhead(std::string_view head) {
  std::size_t n = head.size();
  while (n > 0 && head[n - 1] == ' ') --n;
  return n < head.size() && n <= 72;
}

}  // namespace

int DosFiles::readlinespill(int num, std::string_view& line) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) return kBadFileMode;
  if (longfrom_ == num) longview_ = nullptr;
  if (s.rest)
    if (int r = skiprest(num)) return r;
  // At the end the line keeps what it held: a failed read has no effect.
  if (s.head == s.tail && !s.exhausted)
    if (int r = fill(s)) return r;
  if (s.head == s.tail && s.exhausted) return kInputPastEnd;
  const char* from = s.buf.data() + s.head;
  if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', std::min(s.tail - s.head, kLineHead + 2)))) {
    const auto n = static_cast<std::size_t>(nl - from);
    const std::size_t len = n > 0 && from[n - 1] == '\r' ? n - 1 : n;
    if (len <= kLineHead) {
      line = std::string_view(from, len);
      s.head += n + 1;
      s.pos += static_cast<long long>(n + 1);
      return kOk;
    }
  }
  bool whole = false;
  s.restcr = false;
  if (int r = gather(s, whole)) return r;
  line = s.spill;
  if (whole) return kOk;
  // A long line: the head, and the rest where it is.
  s.rest = true;
  s.restblanks = 0;
  holdrest(s);
  char other = 0;
  bool blank = true;
  if (isblankhead(s.spill))
    if (int r = skipblanks(s, blank, other)) return r;
  if (!blank) {
    s.look = s.spill;
    s.look.back() = other;
    line = s.look;
  }
  longview_ = line.data();
  longsize_ = line.size();
  longfrom_ = num;
  return kOk;
}

int DosFiles::skipblanks(Slot& s, bool& blank, char& other) {
  blank = true;
  s.tail = s.resttail;
  for (;;) {
    if (s.restcr) {  // a CR that ends no line: no blank
      blank = false;
      other = '\r';
      break;
    }
    if (s.head == s.tail) {
      if (!s.exhausted) {
        if (int r = fill(s)) {
          holdrest(s);
          return r;
        }
      }
      if (s.exhausted) break;
    }
    const char* from = s.buf.data() + s.head;
    const std::size_t avail = s.tail - s.head;
    std::size_t i = 0;
    while (i < avail && from[i] == ' ') ++i;
    s.restblanks += static_cast<long long>(i);
    s.head += i;
    s.pos += static_cast<long long>(i);
    if (i == avail) continue;
    const char c = from[i];
    if (c == '\r' && i + 1 == avail) {
      // The CR ends the bytes read: held back, the next byte decides.
      ++s.head;
      ++s.pos;
      s.restcr = true;
      if (!s.exhausted) {
        if (int r = fill(s)) {
          holdrest(s);
          return r;
        }
      }
      if (s.head < s.tail && s.buf[s.head] == '\n') break;
      continue;
    }
    if (c == '\n' || (c == '\r' && from[i + 1] == '\n')) break;
    blank = false;
    other = c;
    break;
  }
  holdrest(s);
  return kOk;
}

int DosFiles::readrest(int num, std::string_view& piece) {
  piece = {};
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) return kBadFileMode;
  if (!s.rest) return kOk;
  if (s.restblanks > 0) {  // blanks read past while the head was looked at
    static const std::string blanks(1 << 16, ' ');
    const auto n = static_cast<std::size_t>(std::min<long long>(s.restblanks, static_cast<long long>(blanks.size())));
    s.restblanks -= static_cast<long long>(n);
    piece = std::string_view(blanks.data(), n);
    return kOk;
  }
  s.tail = s.resttail;
  for (;;) {
    if (s.head == s.tail) {
      if (!s.exhausted) {
        if (int r = fill(s)) {
          holdrest(s);
          return r;
        }
      }
      if (s.exhausted) {
        // The file ends the line: a CR held back is one of its bytes.
        if (s.restcr) {
          s.restcr = false;
          piece = "\r";
          holdrest(s);
          return kOk;
        }
        s.rest = false;
        return kOk;
      }
    }
    const char* from = s.buf.data() + s.head;
    const std::size_t avail = s.tail - s.head;
    if (s.restcr && from[0] != '\n') {
      s.restcr = false;
      piece = "\r";
      holdrest(s);
      return kOk;
    }
    s.restcr = false;
    if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', avail))) {
      const auto n = static_cast<std::size_t>(nl - from);
      piece = std::string_view(from, n > 0 && from[n - 1] == '\r' ? n - 1 : n);
      s.head += n + 1;
      s.pos += static_cast<long long>(n + 1);
      s.rest = false;  // the line is read; the next call gives the empty piece
      return kOk;
    }
    std::size_t n = avail;
    if (from[n - 1] == '\r') {
      s.restcr = true;  // the line may end with it
      --n;
    }
    s.head = s.tail;
    s.pos += static_cast<long long>(avail);
    if (n == 0) continue;
    piece = std::string_view(from, n);
    holdrest(s);
    return kOk;
  }
}

int DosFiles::skiprest(int num) {
  if (longfrom_ == num) longview_ = nullptr;
  std::string_view piece;
  do {
    if (int r = readrest(num, piece)) return r;
  } while (!piece.empty());
  return kOk;
}

int DosFiles::putlong(int num, bool endline) {
  const int from = longfrom_;
  longview_ = nullptr;
  Slot& in = *slots_[from];
  int r = put(num, in.spill, false);
  std::string_view piece;
  while (r == kOk) {
    if (int e = readrest(from, piece)) {
      ++slots_[num]->lost;  // the line is not whole there
      return e;
    }
    if (piece.empty()) break;
    r = put(num, piece, false);
  }
  if (r == kOk && endline) r = put(num, {}, true);
  return r;
}

}  // namespace zem
