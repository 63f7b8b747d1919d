/*
 * Streams chosen spans of an open file, in the order given, as one run of bytes whose lines end in
 * CR LF. Spans marked crlf go straight from the file into the caller's buffer; the others pass
 * through a raw block and get their missing CRs on the way. The position is kept between reads, so
 * a caller may stop at any byte.
 */
#include "presort/sortedversion.h"

#include <algorithm>
#include <cstring>

#include "platform/doscodes.h"

namespace zem {
namespace {

constexpr std::size_t kRawBlock = 1 << 20;

}  // namespace

SortedVersion::SortedVersion(FileSystem& fs, int handle, const std::vector<Span>& spans) : fs_(fs), handle_(handle) {
  for (const Span& s : spans) {
    if (s.len == 0) continue;
    // Spans that touch in the file become one, to save reads: at 0 len 10 and at 10 len 5 become
    // at 0 len 15.
    if (!spans_.empty() && spans_.back().at + spans_.back().len == s.at && spans_.back().crlf == s.crlf) {
      spans_.back().len += s.len;
      spans_.back().size += s.size;
    } else {
      spans_.push_back(s);
    }
    length_ += s.size;
  }
}

SortedVersion::~SortedVersion() { fs_.close(handle_); }

int SortedVersion::fillraw(const Span& span) {
  if (raw_.size() != kRawBlock) raw_.resize(kRawBlock);
  const auto want = static_cast<std::size_t>(std::min<long long>(span.len - done_, static_cast<long long>(kRawBlock)));
  std::size_t got = 0;
  while (got < want) {
    std::size_t part = 0;
    if (int r = fs_.readat(handle_, span.at + done_ + static_cast<long long>(got), raw_.data() + got, want - got, part))
      return r;
    // No bytes before the span's end means the file is too short; going on would loop forever.
    if (part == 0) return kDeviceIOError;
    got += part;
  }
  rawhead_ = 0;
  rawtail_ = got;
  // Counts bytes fetched, not handed out, so a raw span is finished only once the block is empty
  // too.
  done_ += static_cast<long long>(got);
  return kOk;
}

std::size_t SortedVersion::mend(char* out, std::size_t room) {
  std::size_t put = 0;
  while (put < room && rawhead_ < rawtail_) {
    const char* from = raw_.data() + rawhead_;
    const std::size_t avail = rawtail_ - rawhead_;
    const auto* nl = static_cast<const char*>(std::memchr(from, '\n', avail));
    const std::size_t plain = std::min(nl ? static_cast<std::size_t>(nl - from) : avail, room - put);
    if (plain > 0) {
      std::memcpy(out + put, from, plain);
      put += plain;
      rawhead_ += plain;
      prev_ = from[plain - 1];
      continue;
    }
    // An LF: a CR goes before it unless one is there.
    if (prev_ != '\r') {
      out[put++] = '\r';
      // If room ends here, the next call finds this CR in prev_ and writes just the LF.
      prev_ = '\r';
      if (put == room) break;
    }
    out[put++] = '\n';
    prev_ = '\n';
    ++rawhead_;
  }
  return put;
}

int SortedVersion::read(char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  while (got < n && next_ < spans_.size()) {
    const Span& span = spans_[next_];
    if (span.crlf && done_ < span.len) {
      std::size_t part = 0;
      const auto want = static_cast<std::size_t>(std::min<long long>(span.len - done_, static_cast<long long>(n - got)));
      if (int r = fs_.readat(handle_, span.at + done_, buf + got, want, part)) return r;
      if (part == 0) return kDeviceIOError;
      got += part;
      done_ += static_cast<long long>(part);
      continue;
    }
    if (!span.crlf) {
      if (rawhead_ == rawtail_ && done_ < span.len)
        if (int r = fillraw(span)) return r;
      if (rawhead_ < rawtail_) {
        got += mend(buf + got, n - got);
        continue;
      }
      // The last line of the group file may lack its line end: it gets one.
      if (prev_ != '\n') {
        if (!endcr_) {
          buf[got++] = '\r';
          // Remembers the CR when the buffer is full, so the next read adds only the LF.
          endcr_ = true;
          if (got == n) break;
        }
        buf[got++] = '\n';
        prev_ = '\n';
      }
    }
    ++next_;
    done_ = 0;
    prev_ = '\n';
    endcr_ = false;
  }
  return kOk;
}

}  // namespace zem
