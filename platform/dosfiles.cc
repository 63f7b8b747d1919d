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
  s.pos = 0;
  s.replacement = replacement;
  if (replacement) fs_.scratch(s.host, true);  // until it is in place or removed
  broken_[num] = false;
  return kOk;
}

int DosFiles::openread(int num, std::string_view name) { return open(num, name, OpenMode::kRead); }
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
  } else if (int r = fs_.read(s.handle, s.buf.data(), s.buf.size(), got)) {
    return r;
  }
  s.tail = got;
  if (got == 0) s.exhausted = true;
  // A full buffer: the file may go on, and is read ahead meanwhile.
  if (got == s.buf.size()) {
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
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) return kBadFileMode;
  // At the end the line keeps what it held: a failed read has no effect.
  if (s.head == s.tail && !s.exhausted)
    if (int r = fill(s)) return r;
  if (s.head == s.tail && s.exhausted) return kInputPastEnd;
  line.clear();
  bool any = false;
  for (;;) {
    if (s.head == s.tail) {
      if (!s.exhausted)
        if (int r = fill(s)) return r;
      if (s.exhausted) {
        if (!any) return kInputPastEnd;
        return kOk;  // a last line without line end keeps every byte
      }
    }
    any = true;
    const char* from = s.buf.data() + s.head;
    std::size_t avail = s.tail - s.head;
    auto* nl = static_cast<const char*>(std::memchr(from, '\n', avail));
    if (nl) {
      std::size_t n = static_cast<std::size_t>(nl - from);
      // The CR is looked for where it was read: reading it back from the
      // line just written stalls the processor.
      if (n > 0)
        line.append(from, from[n - 1] == '\r' ? n - 1 : n);
      else if (!line.empty() && line.back() == '\r')
        line.pop_back();
      s.head += n + 1;
      s.pos += static_cast<long long>(n + 1);
      return kOk;
    }
    line.append(from, avail);
    s.head = s.tail;
    s.pos += static_cast<long long>(avail);
  }
}

int DosFiles::readlinespill(int num, std::string_view& line) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (int r = readline(num, s.spill)) return r;
  line = s.spill;
  return kOk;
}

int DosFiles::readat(int num, long long offset, char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (s.writing) return kBadFileMode;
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
  if (slots_[from]->writing) return kBadFileMode;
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
