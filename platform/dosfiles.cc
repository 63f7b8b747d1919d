#include "platform/dosfiles.h"

#include <algorithm>
#include <cstring>

#include "platform/doscodes.h"
#include "platform/dostext.h"

namespace zem {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

std::string hostpath(std::string_view dos) {
  std::string out;
  if (hasdrive(dos)) {
    if (dos.size() == 2) return "/";
    dos.remove_prefix(2);
  }
  out.reserve(dos.size());
  for (char c : dos) out.push_back(isseparator(c) ? '/' : c);
  return out;
}

std::string dospath(std::string_view host) {
  std::string out = "C:";
  for (char c : host) out.push_back(c == '/' ? '\\' : c);
  if (out.size() == 2) out.push_back('\\');
  return out;
}

DosFiles::~DosFiles() {
  for (int n = 1; n <= kMaxNumber; ++n) close(n);
}

bool DosFiles::isopen(int num) const {
  return valid(num) && slots_[num] && slots_[num]->handle >= 0;
}

std::string DosFiles::name(int num) const {
  if (valid(num) && slots_[num]) return slots_[num]->host;
  return {};
}

int DosFiles::open(int num, std::string_view name, OpenMode mode, bool replacement) {
  if (!valid(num)) return kBadFileNameOrNumber;
  if (isopen(num)) return kFileAlreadyOpen;
  if (longfrom_ == num) longview_ = nullptr;
  if (name.empty()) return kBadFileName;
  if (!slots_[num]) slots_[num] = std::make_unique<Slot>();
  Slot& s = *slots_[num];
  std::string host = hostpath(name);
  int handle = -1;
  int r = kOk;
  if (!s.closing) {
    r = fs_.open(host, mode, handle);
  } else if (mode == OpenMode::kWrite) {
    // The file being closed behind exists: a new one cannot be it.
    r = fs_.open(host, OpenMode::kCreate, handle);
    if (r == kFileAlreadyExists) {
      settle(s);
      r = fs_.open(host, mode, handle);
    }
  } else {
    settle(s);
    r = fs_.open(host, mode, handle);
  }
  if (r != kOk) {
    if (mode != OpenMode::kRead) broken_[num] = true;
    s.host = std::move(host);
    return r;
  }
  if (s.buf.size() != kBufferSize) s.buf.resize(kBufferSize);
  s.handle = handle;
  s.writing = mode != OpenMode::kRead;
  s.host = std::move(host);
  s.head = s.tail = 0;
  s.window = kNoWindow;
  s.exhausted = false;
  s.rest = s.restcr = false;
  s.restblanks = 0;
  s.pos = 0;
  s.replacement = replacement;
  if (replacement) fs_.scratch(s.host, true);  // until it is in place or removed
  broken_[num] = false;
  return kOk;
}

int DosFiles::openread(int num, std::string_view name) { return open(num, name, OpenMode::kRead); }

int DosFiles::opensource(int num, std::unique_ptr<ByteSource> source, std::string_view name) {
  if (!valid(num)) return kBadFileNameOrNumber;
  if (isopen(num)) return kFileAlreadyOpen;
  if (!source) return kBadFileName;
  if (!slots_[num]) slots_[num] = std::make_unique<Slot>();
  Slot& s = *slots_[num];
  settle(s);
  if (s.buf.size() != kBufferSize) s.buf.resize(kBufferSize);
  s.handle = kSourceHandle;
  s.source = std::move(source);
  s.writing = false;
  s.host.assign(name);
  s.head = s.tail = 0;
  s.window = kNoWindow;
  s.exhausted = false;
  s.pos = 0;
  s.replacement = false;
  broken_[num] = false;
  return kOk;
}

int DosFiles::identity(int num, FileIdentity& id) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  if (slots_[num]->source) return kBadFileMode;
  return fs_.identity(slots_[num]->handle, id);
}
int DosFiles::openwrite(int num, std::string_view name) { return open(num, name, OpenMode::kWrite); }
int DosFiles::openreplacement(int num, std::string_view name) { return open(num, name, OpenMode::kCopy, true); }

Transfer& DosFiles::transfer(Slot& s) {
  if (!s.transfer) s.transfer = std::make_unique<Transfer>(fs_);
  if (s.back.size() != kBufferSize) s.back.resize(kBufferSize);
  return *s.transfer;
}

int DosFiles::settle(Slot& s, std::size_t* got) {
  std::size_t n = 0;
  int r = s.inflight ? s.transfer->wait(n) : kOk;
  s.inflight = false;
  if (got) *got = n;
  if (s.closing) {
    // Not the open file's: kept for the next close of the number.
    s.closing = false;
    if (s.deferred == kOk) s.deferred = r;
    r = kOk;
  }
  return r;
}

int DosFiles::fill(Slot& s) {
  s.head = s.tail = 0;
  s.window = kNoWindow;
  std::size_t got = 0;
  if (s.inflight) {
    int r = settle(s, &got);
    std::swap(s.buf, s.back);
    if (r) return r;
  } else if (int r = s.source ? s.source->read(s.buf.data(), s.buf.size(), got)
                               : fs_.read(s.handle, s.buf.data(), s.buf.size(), got)) {
    return r;
  }
  s.tail = got;
  if (got == 0) s.exhausted = true;
  // A full buffer: the file may go on, and is read ahead meanwhile.
  if (got == s.buf.size()) {
    if (s.source)
      transfer(s).read(*s.source, s.back.data(), s.back.size());
    else
      transfer(s).read(s.handle, s.back.data(), s.back.size());
    s.inflight = true;
  }
  return kOk;
}

int DosFiles::handoff(Slot& s) {
  const int r = settle(s);
  if (s.head == 0) return r;
  Transfer& t = transfer(s);
  std::swap(s.buf, s.back);
  t.write(s.handle, s.back.data(), s.head, s.replacement);
  s.inflight = true;
  s.head = 0;
  return r;
}

int DosFiles::flush(Slot& s) {
  int r = settle(s);
  // After a failed write the file is incomplete: what is buffered is lost with it.
  if (r == kOk && s.head > 0) r = fs_.write(s.handle, s.buf.data(), s.head);
  s.head = 0;
  return r;
}

int DosFiles::readline(int num, std::string& line) {
  std::string_view view;
  if (int r = readline(num, view)) return r;
  line.assign(view);
  return kOk;
}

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
      ++lost_[num];  // the line is not whole there
      return e;
    }
    if (piece.empty()) break;
    r = put(num, piece, false);
  }
  if (r == kOk && endline) r = put(num, {}, true);
  return r;
}

int DosFiles::readat(int num, long long offset, char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing || s.source) return kBadFileMode;
  while (got < n) {
    std::size_t part = 0;
    if (int r = fs_.readat(s.handle, offset + static_cast<long long>(got), buf + got, n - got, part)) return r;
    if (part == 0) break;
    got += part;
  }
  return kOk;
}

int DosFiles::writebytes(int num, std::string_view bytes) { return put(num, bytes, false); }

namespace {

// Whether every LF of the n bytes at p has a CR right before it (the first
// byte is no LF).
bool crlfonly(const char* p, std::size_t n) {
  if (n == 0 || p[0] == '\n') return n == 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const __m128i bare = _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf));
    if (_mm_movemask_epi8(bare) != 0) return false;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '\n' && p[i - 1] != '\r') return false;
  return true;
}

}  // namespace

int DosFiles::copylines(int num, int from) {
  std::string_view line;
  for (;;) {
    if (Slot* in = reading(from); in && in->head < in->tail && writing(num)) {
      const char* at = in->buf.data() + in->head;
      const std::size_t avail = in->tail - in->head;
      const auto* last = static_cast<const char*>(::memrchr(at, '\n', avail));
      const std::size_t n = last ? static_cast<std::size_t>(last - at) + 1 : 0;
      if (n > 0 && crlfonly(at, n)) {
        if (int r = put(num, std::string_view(at, n), false)) return r;
        in->head += n;
        in->pos += static_cast<long long>(n);
        continue;
      }
    }
    bool end = false;
    if (int r = atend(from, end)) return r;
    if (end) return kOk;
    if (int r = readline(from, line)) return r;
    if (int r = writeline(num, line)) return r;
  }
}

int DosFiles::appendfrom(int num, int from, long long offset, std::size_t n, std::size_t& got) {
  got = 0;
  if (!isopen(from)) return kBadFileNameOrNumber;
  if (slots_[from]->writing || slots_[from]->source) return kBadFileMode;
  if (!isopen(num)) {
    if (valid(num) && broken_[num]) ++lost_[num];
    return kBadFileNameOrNumber;
  }
  Slot& s = *slots_[num];
  if (!s.writing) return kBadFileMode;
  const int handle = slots_[from]->handle;
  while (got < n) {
    if (s.head == s.buf.size()) {
      if (int r = handoff(s)) {
        ++lost_[num];
        return r;
      }
    }
    const std::size_t room = std::min(n - got, s.buf.size() - s.head);
    std::size_t part = 0;
    if (int r = fs_.readat(handle, offset + static_cast<long long>(got), s.buf.data() + s.head, room, part)) return r;
    if (part == 0) break;
    s.head += part;
    s.pos += static_cast<long long>(part);
    got += part;
  }
  return kOk;
}

// Appends bytes, and CR LF when `endline`, through the write buffer; what
// does not fit the buffer goes straight to the file.
int DosFiles::put(int num, std::string_view bytes, bool endline) {
  if (longview_ && bytes.data() == longview_ && bytes.size() == longsize_) return putlong(num, endline);
  if (!isopen(num)) {
    if (valid(num) && broken_[num]) ++lost_[num];
    return kBadFileNameOrNumber;
  }
  Slot& s = *slots_[num];
  if (!s.writing) return kBadFileMode;
  const std::size_t need = bytes.size() + (endline ? 2 : 0);
  int r = kOk;
  bool buffered = true;
  if (s.head + need > s.buf.size()) {
    r = need > s.buf.size() ? flush(s) : handoff(s);
    if (r == kOk && need > s.buf.size()) {
      r = fs_.write(s.handle, bytes.data(), bytes.size());
      if (r == kOk && endline) r = fs_.write(s.handle, "\r\n", 2);
      buffered = false;
    }
  }
  if (r != kOk) {
    ++lost_[num];
    return r;
  }
  if (buffered) {
    if (!bytes.empty()) std::memcpy(s.buf.data() + s.head, bytes.data(), bytes.size());
    if (endline) {
      s.buf[s.head + bytes.size()] = '\r';
      s.buf[s.head + bytes.size() + 1] = '\n';
    }
    s.head += need;
  }
  s.pos += static_cast<long long>(need);
  return kOk;
}

int DosFiles::atendfill(int num, bool& end) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) return kBadFileMode;
  if (s.rest)
    if (int r = skiprest(num)) return r;
  if (s.head == s.tail && !s.exhausted)
    if (int r = fill(s)) return r;
  end = s.head == s.tail && s.exhausted;
  return kOk;
}

int DosFiles::length(int num, long long& len) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) {
    len = s.pos;
    return kOk;
  }
  if (s.source) {
    len = s.source->length();
    return kOk;
  }
  return fs_.length(s.handle, len);
}

int DosFiles::flush(int num) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (!s.writing) return kOk;
  int r = flush(s);
  if (r != kOk) ++lost_[num];
  return r;
}

int DosFiles::close(int num) {
  if (!valid(num)) return kOk;
  if (longfrom_ == num) longview_ = nullptr;
  broken_[num] = false;
  if (!slots_[num]) return kOk;
  Slot& s = *slots_[num];
  // The transfer under way: the open file's, or a close behind, which is
  // waited for also when the number is not open.
  int r = settle(s);
  const int earlier = s.deferred;
  s.deferred = kOk;
  if (earlier != kOk) ++lost_[num];
  if (s.handle < 0) return earlier;
  if (s.source) {
    s.source.reset();
    s.handle = -1;
    return earlier;
  }
  if (!s.writing) {
    r = kOk;  // a read ahead is not needed now
  } else if (r == kOk && behind_[num]) {
    Transfer& t = transfer(s);
    std::swap(s.buf, s.back);
    t.writeclose(s.handle, s.back.data(), s.head);
    s.inflight = s.closing = true;
    s.head = 0;
    s.handle = -1;
    return earlier;
  } else if (r == kOk) {
    r = flush(s);
  } else {
    s.head = 0;  // after a failed write behind, the rest is lost with the file
  }
  if (r != kOk) ++lost_[num];
  int c = fs_.close(s.handle);
  s.handle = -1;
  if (r == kOk && c != kOk && s.writing) ++lost_[num];
  if (earlier != kOk) return earlier;
  return r != kOk ? r : c;
}

}  // namespace zem
