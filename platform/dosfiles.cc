#include "platform/dosfiles.h"

#include <algorithm>
#include <cstring>

#include "platform/doscodes.h"
#include "platform/linescan.h"

namespace zem {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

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
  if (!s.bg.closing) {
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
    if (mode != OpenMode::kRead) s.broken = true;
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
  s.bg.writeout = replacement;
  if (replacement) fs_.scratch(s.host, true);  // until it is in place or removed
  s.broken = false;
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
  s.rest = s.restcr = false;
  s.restblanks = 0;
  if (longfrom_ == num) longview_ = nullptr;
  s.pos = 0;
  s.bg.writeout = false;
  s.broken = false;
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
  if (!s.bg.transfer) s.bg.transfer = std::make_unique<Transfer>(fs_);
  if (s.bg.back.size() != kBufferSize) s.bg.back.resize(kBufferSize);
  return *s.bg.transfer;
}

int DosFiles::settle(Slot& s, std::size_t* got) {
  std::size_t n = 0;
  int r = s.bg.inflight ? s.bg.transfer->wait(n) : kOk;
  s.bg.inflight = false;
  if (got) *got = n;
  if (s.bg.closing) {
    // Not the open file's: kept for the next close of the number.
    s.bg.closing = false;
    if (s.bg.deferred == kOk) s.bg.deferred = r;
    r = kOk;
  }
  return r;
}

int DosFiles::fill(Slot& s) {
  s.head = s.tail = 0;
  s.window = kNoWindow;
  std::size_t got = 0;
  if (s.bg.inflight) {
    int r = settle(s, &got);
    std::swap(s.buf, s.bg.back);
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
      transfer(s).read(*s.source, s.bg.back.data(), s.bg.back.size());
    else
      transfer(s).read(s.handle, s.bg.back.data(), s.bg.back.size());
    s.bg.inflight = true;
  }
  return kOk;
}

int DosFiles::handoff(Slot& s) {
  const int r = settle(s);
  if (s.head == 0) return r;
  Transfer& t = transfer(s);
  std::swap(s.buf, s.bg.back);
  t.write(s.handle, s.bg.back.data(), s.head, s.bg.writeout);
  s.bg.inflight = true;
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

long long DosFiles::skipto(int num, long long until, std::initializer_list<std::string_view> prefixes,
                          long long& bare) {
  bare = 0;
  Slot* in = reading(num);
  if (!in || in->pos >= until) return 0;
  // The bytes a prefix begins with: only a line that begins with one is
  // looked at by itself.
  std::array<bool, 256> first{};
  for (std::string_view p : prefixes) {
    if (p.empty()) return 0;
    first[static_cast<unsigned char>(p[0])] = true;
  }
  const char* base = in->buf.data();
  const std::size_t start = in->head;
  const std::size_t tail = in->tail;
  // Whether the line at `at` is one to stop before. The bytes read from the
  // line on begin with a prefix where the line does, as no prefix holds CR
  // or LF (a line they do not end is not read past anyway).
  auto stopsat = [&](std::size_t at) {
    if (at == tail || !first[static_cast<unsigned char>(base[at])]) return false;
    const std::string_view bytes(base + at, tail - at);
    return std::any_of(prefixes.begin(), prefixes.end(), [bytes](std::string_view p) { return bytes.starts_with(p); });
  };
  // The line that ends with the first LF at `last` or after it reaches
  // `until` (no LF lies at `tail`).
  const auto left = static_cast<unsigned long long>(until - in->pos);
  const std::size_t last = left <= tail - start ? start + static_cast<std::size_t>(left) - 1 : tail;
  std::size_t from = start;  // where the line under way begins
  long long lines = 0;
  if (!stopsat(start)) {
    // The line ends of 64 bytes at a time; the last bytes read, fewer, as
    // 64 with nothing after them.
    for (std::size_t b = start; b < tail; b += 64) {
      unsigned long long lf = 0;
      if (tail - b >= 64) {
        lf = lfbits64(base + b);
      } else {
        char block[64] = {};
        std::memcpy(block, base + b, tail - b);
        lf = lfbits64(block) & ((1ull << (tail - b)) - 1);
      }
      bool stop = false;
      for (; lf != 0 && !stop; lf &= lf - 1) {
        const std::size_t at = b + static_cast<std::size_t>(__builtin_ctzll(lf));
        const std::size_t n = at - from;
        const bool crlf = n > 0 && base[at - 1] == '\r';
        if ((crlf ? n - 1 : n) > kLineHead) {  // a long line: read as such
          stop = true;
          break;
        }
        bare += !crlf;
        ++lines;
        from = at + 1;
        stop = at >= last || stopsat(from);
      }
      if (stop) break;
    }
  }
  in->pos += static_cast<long long>(from - start);
  in->head = from;
  return lines;
}

// Appends bytes, and CR LF when `endline`, through the write buffer; what
// does not fit the buffer goes straight to the file.
int DosFiles::put(int num, std::string_view bytes, bool endline) {
  if (longview_ && bytes.data() == longview_ && bytes.size() == longsize_) return putlong(num, endline);
  if (!isopen(num)) {
    if (Slot* b = valid(num) ? slots_[num].get() : nullptr; b && b->broken) ++b->lost;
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
    ++s.lost;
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
  if (r != kOk) ++s.lost;
  return r;
}

int DosFiles::sync(int num) {
  if (!isopen(num)) return kBadFileNameOrNumber;
  Slot& s = *slots_[num];
  if (!s.writing || s.source) return kOk;
  int r = flush(s);
  if (r == kOk) r = fs_.syncdata(s.handle);
  if (r != kOk) ++s.lost;
  return r;
}

int DosFiles::close(int num) {
  if (!valid(num)) return kOk;
  if (longfrom_ == num) longview_ = nullptr;
  if (!slots_[num]) return kOk;
  Slot& s = *slots_[num];
  s.broken = false;
  // The transfer under way: the open file's, or a close behind, which is
  // waited for also when the number is not open.
  int r = settle(s);
  const int earlier = s.bg.deferred;
  s.bg.deferred = kOk;
  if (earlier != kOk) ++s.lost;
  if (s.handle < 0) return earlier;
  if (s.source) {
    s.source.reset();
    s.handle = -1;
    return earlier;
  }
  if (!s.writing) {
    r = kOk;  // a read ahead is not needed now
  } else if (r == kOk && s.bg.closebehind) {
    Transfer& t = transfer(s);
    std::swap(s.buf, s.bg.back);
    t.writeclose(s.handle, s.bg.back.data(), s.head);
    s.bg.inflight = s.bg.closing = true;
    s.head = 0;
    s.handle = -1;
    return earlier;
  } else if (r == kOk) {
    r = flush(s);
  } else {
    s.head = 0;  // after a failed write behind, the rest is lost with the file
  }
  if (r != kOk) ++s.lost;
  int c = fs_.close(s.handle);
  s.handle = -1;
  if (r == kOk && c != kOk && s.writing) ++s.lost;
  if (earlier != kOk) return earlier;
  return r != kOk ? r : c;
}

}  // namespace zem
