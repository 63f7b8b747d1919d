#include "platform/openfile.h"

#include <algorithm>
#include <cstring>

#include "platform/doscodes.h"
#include "platform/linescan.h"

namespace zem {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// The bytes compared at a time with the file a file written is compared with.
constexpr std::size_t kCompareBlock = 64 * 1024;
using Under = Background::Under;

}  // namespace

// --- opening and closing ---------------------------------------------------

void OpenFile::begin(int handle, bool writing) {
  if (buf_.size() != kBufferSize) buf_.resize(kBufferSize);
  handle_ = handle;
  writing_ = writing;
  head_ = tail_ = 0;
  window_ = kNoWindow;
  exhausted_ = false;
  rest_ = restcr_ = false;
  restblanks_ = 0;
  pos_ = 0;
  broken_ = false;
}

int OpenFile::open(std::string host, OpenMode mode, bool replacement) {
  int handle = -1;
  int r = kOk;
  if (bg_.under != Under::kCloseBehind) {
    r = fs_.open(host, mode, handle);
  } else if (mode == OpenMode::kWrite) {
    // The file being closed behind exists: a new one cannot be it.
    r = fs_.open(host, OpenMode::kCreate, handle);
    if (r == kFileAlreadyExists) {
      settle();
      r = fs_.open(host, mode, handle);
    }
  } else {
    settle();
    r = fs_.open(host, mode, handle);
  }
  host_ = std::move(host);
  if (r != kOk) {
    if (mode != OpenMode::kRead) broken_ = true;
    return r;
  }
  begin(handle, mode != OpenMode::kRead);
  writeout_ = replacement;
  if (replacement) fs_.scratch(host_, true);  // until it is in place or removed
  return kOk;
}

int OpenFile::opensource(std::unique_ptr<ByteSource> source, std::string_view name) {
  settle();
  begin(kSourceHandle, false);
  source_ = std::move(source);
  host_.assign(name);
  writeout_ = false;
  return kOk;
}

int OpenFile::identity(FileIdentity& id) {
  if (source_) return kBadFileMode;
  return fs_.identity(handle_, id);
}

int OpenFile::close() {
  broken_ = false;
  cmp_.verdict = false;
  // The transfer under way: the open file's, or a close behind, which is
  // waited for also when the record is not open.
  int r = settle();
  const int earlier = bg_.deferred;
  bg_.deferred = kOk;
  if (earlier != kOk) ++lost_;
  if (handle_ < 0) return earlier;
  if (source_) {
    source_.reset();
    handle_ = -1;
    return earlier;
  }
  if (!writing_) {
    r = kOk;  // a read ahead is not needed now
  } else if (r == kOk && closebehind_ && cmp_.handle < 0) {
    Transfer& t = transfer();
    std::swap(buf_, bg_.back);
    t.writeclose(handle_, bg_.back.data(), head_);
    bg_.under = Under::kCloseBehind;
    head_ = 0;
    handle_ = -1;
    return earlier;
  } else if (r == kOk) {
    r = writeout();
  } else {
    head_ = 0;  // after a failed write behind, the rest is lost with the file
  }
  if (r != kOk) ++lost_;
  int c = fs_.close(handle_);
  handle_ = -1;
  if (r == kOk && c != kOk && writing_) ++lost_;
  endcompare(r == kOk && c == kOk);
  if (earlier != kOk) return earlier;
  return r != kOk ? r : c;
}

// --- the background --------------------------------------------------------

Transfer& OpenFile::transfer() {
  if (!bg_.transfer) bg_.transfer = std::make_unique<Transfer>(fs_);
  if (bg_.back.size() != kBufferSize) bg_.back.resize(kBufferSize);
  return *bg_.transfer;
}

int OpenFile::settle(std::size_t* got) {
  std::size_t n = 0;
  int r = bg_.under != Under::kNothing ? bg_.transfer->wait(n) : kOk;
  const Under was = bg_.under;
  bg_.under = Under::kNothing;
  if (got) *got = n;
  if (was == Under::kCloseBehind) {
    // Not the open file's: kept for the next close of the number.
    if (bg_.deferred == kOk) bg_.deferred = r;
    r = kOk;
  }
  return r;
}

int OpenFile::fill() {
  head_ = tail_ = 0;
  window_ = kNoWindow;
  std::size_t got = 0;
  if (bg_.under == Under::kReadAhead) {
    int r = settle(&got);
    std::swap(buf_, bg_.back);
    if (r) return r;
  } else if (int r = source_ ? source_->read(buf_.data(), buf_.size(), got)
                             : fs_.read(handle_, buf_.data(), buf_.size(), got)) {
    return r;
  }
  tail_ = got;
  if (got == 0) exhausted_ = true;
  // A full buffer: the file may go on, and is read ahead meanwhile.
  if (got == buf_.size()) {
    if (source_)
      transfer().read(*source_, bg_.back.data(), bg_.back.size());
    else
      transfer().read(handle_, bg_.back.data(), bg_.back.size());
    bg_.under = Under::kReadAhead;
  }
  return kOk;
}

int OpenFile::truncate(long long length) {
  if (length < 0 || length > pos_) return kIllegalFunctionCall;
  endcompare(false);
  const auto cut = static_cast<std::size_t>(pos_ - length);
  // The bytes to cut are still in the buffer: they are dropped there.
  if (cut <= head_) {
    head_ -= cut;
    pos_ = length;
    return kOk;
  }
  int r = writeout();
  if (r == kOk) r = fs_.truncate(handle_, length);
  if (r != kOk) {
    ++lost_;
    return r;
  }
  pos_ = length;
  return kOk;
}

// --- comparing with another file -------------------------------------------

int OpenFile::compare(const std::string& host) {
  endcompare(false);
  if (host.empty()) return kOk;
  // A file closed behind under the number may be the one to compare with:
  // it is complete first.
  if (bg_.under == Under::kCloseBehind) settle();
  // Only what has not gone to the disk yet can still be compared.
  if (pos_ != static_cast<long long>(head_)) return kOk;
  int handle = -1;
  if (fs_.open(host, OpenMode::kRead, handle) != kOk) return kOk;
  cmp_.handle = handle;
  cmp_.at = 0;
  cmp_.lost = lost_;
  return kOk;
}

void OpenFile::compareout(const char* bytes, std::size_t n) {
  if (cmp_.handle < 0) return;
  char block[kCompareBlock];
  while (n > 0) {
    const std::size_t want = std::min(n, sizeof block);
    std::size_t got = 0;
    if (fs_.readat(cmp_.handle, cmp_.at, block, want, got) != kOk || got == 0 ||
        std::memcmp(block, bytes, got) != 0) {
      endcompare(false);
      return;
    }
    cmp_.at += static_cast<long long>(got);
    bytes += got;
    n -= got;
  }
}

void OpenFile::endcompare(bool judge) {
  if (cmp_.handle < 0) return;
  if (judge) {
    char byte = 0;
    std::size_t got = 1;
    cmp_.verdict = fs_.readat(cmp_.handle, cmp_.at, &byte, 1, got) == kOk && got == 0 && lost_ == cmp_.lost;
  }
  fs_.close(cmp_.handle);
  cmp_.handle = -1;
}

int OpenFile::handoff() {
  const int r = settle();
  if (head_ == 0) return r;
  compareout(buf_.data(), head_);
  Transfer& t = transfer();
  std::swap(buf_, bg_.back);
  t.write(handle_, bg_.back.data(), head_, writeout_);
  bg_.under = Under::kWriteBehind;
  head_ = 0;
  return r;
}

int OpenFile::writeout() {
  int r = settle();
  // After a failed write the file is incomplete: what is buffered is lost with it.
  if (r == kOk && head_ > 0) {
    compareout(buf_.data(), head_);
    r = fs_.write(handle_, buf_.data(), head_);
  }
  head_ = 0;
  return r;
}

// --- reading and writing ---------------------------------------------------

int OpenFile::readat(long long offset, char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (writing_ || source_) return kBadFileMode;
  while (got < n) {
    std::size_t part = 0;
    if (int r = fs_.readat(handle_, offset + static_cast<long long>(got), buf + got, n - got, part)) return r;
    if (part == 0) break;
    got += part;
  }
  return kOk;
}

// What does not fit the buffer goes straight to the file.
int OpenFile::put(std::string_view bytes, bool endline) {
  const std::size_t need = bytes.size() + (endline ? 2 : 0);
  int r = kOk;
  bool buffered = true;
  if (head_ + need > buf_.size()) {
    r = need > buf_.size() ? writeout() : handoff();
    if (r == kOk && need > buf_.size()) {
      compareout(bytes.data(), bytes.size());
      if (endline) compareout("\r\n", 2);
      r = fs_.write(handle_, bytes.data(), bytes.size());
      if (r == kOk && endline) r = fs_.write(handle_, "\r\n", 2);
      buffered = false;
    }
  }
  if (r != kOk) {
    ++lost_;
    return r;
  }
  if (buffered) {
    if (!bytes.empty()) std::memcpy(buf_.data() + head_, bytes.data(), bytes.size());
    if (endline) {
      buf_[head_ + bytes.size()] = '\r';
      buf_[head_ + bytes.size() + 1] = '\n';
    }
    head_ += need;
  }
  pos_ += static_cast<long long>(need);
  return kOk;
}

int OpenFile::flush() {
  if (!writing_) return kOk;
  int r = writeout();
  if (r != kOk) ++lost_;
  return r;
}

int OpenFile::sync() {
  if (!writing_ || source_) return kOk;
  int r = writeout();
  if (r == kOk) r = fs_.syncdata(handle_);
  if (r != kOk) ++lost_;
  return r;
}

int OpenFile::atendfill(bool& end) {
  if (rest_)
    if (int r = skiprest()) return r;
  if (head_ == tail_ && !exhausted_)
    if (int r = fill()) return r;
  end = head_ == tail_ && exhausted_;
  return kOk;
}

int OpenFile::length(long long& len) {
  if (writing_) {
    len = pos_;
    return kOk;
  }
  if (source_) {
    len = source_->length();
    return kOk;
  }
  return fs_.length(handle_, len);
}

std::string_view OpenFile::crlfrun() const {
  if (head_ >= tail_) return {};
  const char* at = buf_.data() + head_;
  const std::size_t avail = tail_ - head_;
  const auto* last = static_cast<const char*>(::memrchr(at, '\n', avail));
  const std::size_t n = last ? static_cast<std::size_t>(last - at) + 1 : 0;
  if (n > 0 && crlfonly(at, n)) return std::string_view(at, n);
  return {};
}

long long OpenFile::skipto(long long until, std::initializer_list<std::string_view> prefixes, long long& bare) {
  bare = 0;
  if (pos_ >= until) return 0;
  // The bytes a prefix begins with: only a line that begins with one is
  // looked at by itself.
  std::array<bool, 256> first{};
  for (std::string_view p : prefixes) {
    if (p.empty()) return 0;
    first[static_cast<unsigned char>(p[0])] = true;
  }
  const char* base = buf_.data();
  const std::size_t start = head_;
  const std::size_t tail = tail_;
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
  const auto left = static_cast<unsigned long long>(until - pos_);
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
  pos_ += static_cast<long long>(from - start);
  head_ = from;
  return lines;
}

// --- long lines ------------------------------------------------------------

int OpenFile::gather(bool& whole) {
  spill_.clear();
  for (;;) {
    if (head_ == tail_) {
      if (!exhausted_)
        if (int r = fill()) return r;
      if (exhausted_) {
        whole = true;  // a last line without line end keeps every byte
        return kOk;
      }
    }
    const char* from = buf_.data() + head_;
    const std::size_t avail = tail_ - head_;
    const std::size_t room = kLineHead - spill_.size();
    if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', std::min(avail, room + 1)))) {
      const auto n = static_cast<std::size_t>(nl - from);
      spill_.append(from, n);
      // The CR is looked for where it was read where it can be: reading it
      // back from the line just written stalls the processor.
      if (n > 0 ? from[n - 1] == '\r' : !spill_.empty() && spill_.back() == '\r') spill_.pop_back();
      head_ += n + 1;
      pos_ += static_cast<long long>(n + 1);
      whole = true;
      return kOk;
    }
    const std::size_t take = std::min(avail, room);
    spill_.append(from, take);
    head_ += take;
    pos_ += static_cast<long long>(take);
    if (spill_.size() == kLineHead) return endsnext(whole);
  }
}

int OpenFile::endsnext(bool& whole) {
  whole = true;
  if (head_ == tail_ && !exhausted_)
    if (int r = fill()) return r;
  if (head_ == tail_) return kOk;  // the file's end
  const char* from = buf_.data() + head_;
  const std::size_t avail = tail_ - head_;
  const std::size_t end = from[0] == '\n' ? 1 : from[0] != '\r' ? 0 : avail == 1 ? 3 : from[1] == '\n' ? 2 : 0;
  if (end == 1 || end == 2) {
    head_ += end;
    pos_ += static_cast<long long>(end);
    return kOk;
  }
  if (end == 3) {
    // A CR that ends the bytes read: the next byte decides; the CR is
    // held back as the rest's first byte meanwhile.
    ++head_;
    ++pos_;
    restcr_ = true;
    if (!exhausted_)
      if (int r = fill()) return r;
    if (head_ < tail_ && buf_[head_] == '\n') {
      ++head_;
      ++pos_;
      restcr_ = false;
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

int OpenFile::readlinespill(std::string_view& line) {
  if (rest_)
    if (int r = skiprest()) return r;
  // At the end the line keeps what it held: a failed read has no effect.
  if (head_ == tail_ && !exhausted_)
    if (int r = fill()) return r;
  if (head_ == tail_ && exhausted_) return kInputPastEnd;
  const char* from = buf_.data() + head_;
  if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', std::min(tail_ - head_, kLineHead + 2)))) {
    const auto n = static_cast<std::size_t>(nl - from);
    const std::size_t len = n > 0 && from[n - 1] == '\r' ? n - 1 : n;
    if (len <= kLineHead) {
      line = std::string_view(from, len);
      head_ += n + 1;
      pos_ += static_cast<long long>(n + 1);
      return kOk;
    }
  }
  bool whole = false;
  restcr_ = false;
  if (int r = gather(whole)) return r;
  line = spill_;
  if (whole) return kOk;
  // A long line: the head, and the rest where it is.
  rest_ = true;
  restblanks_ = 0;
  holdrest();
  char other = 0;
  bool blank = true;
  if (isblankhead(spill_))
    if (int r = skipblanks(blank, other)) return r;
  if (!blank) {
    look_ = spill_;
    look_.back() = other;
    line = look_;
  }
  return kOk;
}

int OpenFile::skipblanks(bool& blank, char& other) {
  blank = true;
  tail_ = resttail_;
  for (;;) {
    if (restcr_) {  // a CR that ends no line: no blank
      blank = false;
      other = '\r';
      break;
    }
    if (head_ == tail_) {
      if (!exhausted_) {
        if (int r = fill()) {
          holdrest();
          return r;
        }
      }
      if (exhausted_) break;
    }
    const char* from = buf_.data() + head_;
    const std::size_t avail = tail_ - head_;
    std::size_t i = 0;
    while (i < avail && from[i] == ' ') ++i;
    restblanks_ += static_cast<long long>(i);
    head_ += i;
    pos_ += static_cast<long long>(i);
    if (i == avail) continue;
    const char c = from[i];
    if (c == '\r' && i + 1 == avail) {
      // The CR ends the bytes read: held back, the next byte decides.
      ++head_;
      ++pos_;
      restcr_ = true;
      if (!exhausted_) {
        if (int r = fill()) {
          holdrest();
          return r;
        }
      }
      if (head_ < tail_ && buf_[head_] == '\n') break;
      continue;
    }
    if (c == '\n' || (c == '\r' && from[i + 1] == '\n')) break;
    blank = false;
    other = c;
    break;
  }
  holdrest();
  return kOk;
}

int OpenFile::readrest(std::string_view& piece) {
  piece = {};
  if (!rest_) return kOk;
  if (restblanks_ > 0) {  // blanks read past while the head was looked at
    static const std::string blanks(1 << 16, ' ');
    const auto n = static_cast<std::size_t>(std::min<long long>(restblanks_, static_cast<long long>(blanks.size())));
    restblanks_ -= static_cast<long long>(n);
    piece = std::string_view(blanks.data(), n);
    return kOk;
  }
  tail_ = resttail_;
  for (;;) {
    if (head_ == tail_) {
      if (!exhausted_) {
        if (int r = fill()) {
          holdrest();
          return r;
        }
      }
      if (exhausted_) {
        // The file ends the line: a CR held back is one of its bytes.
        if (restcr_) {
          restcr_ = false;
          piece = "\r";
          holdrest();
          return kOk;
        }
        rest_ = false;
        return kOk;
      }
    }
    const char* from = buf_.data() + head_;
    const std::size_t avail = tail_ - head_;
    if (restcr_ && from[0] != '\n') {
      restcr_ = false;
      piece = "\r";
      holdrest();
      return kOk;
    }
    restcr_ = false;
    if (const auto* nl = static_cast<const char*>(std::memchr(from, '\n', avail))) {
      const auto n = static_cast<std::size_t>(nl - from);
      piece = std::string_view(from, n > 0 && from[n - 1] == '\r' ? n - 1 : n);
      head_ += n + 1;
      pos_ += static_cast<long long>(n + 1);
      rest_ = false;  // the line is read; the next call gives the empty piece
      return kOk;
    }
    std::size_t n = avail;
    if (from[n - 1] == '\r') {
      restcr_ = true;  // the line may end with it
      --n;
    }
    head_ = tail_;
    pos_ += static_cast<long long>(avail);
    if (n == 0) continue;
    piece = std::string_view(from, n);
    holdrest();
    return kOk;
  }
}

int OpenFile::skiprest() {
  std::string_view piece;
  do {
    if (int r = readrest(piece)) return r;
  } while (!piece.empty());
  return kOk;
}

}  // namespace zem
