/*
 * Turns UUENCODE, BASE64 and yEnc text into bytes and finds the names that begin lines and MIME
 * headers give an attachment. The UUENCODE and yEnc decoders take one line at a time and keep
 * nothing between calls, while Base64Decoder carries an unfinished group from one feed() to the
 * next. The decoders have a form that writes to a caller's buffer and one that appends to a
 * string; the second makes room, calls the first and cuts the string back to what was produced.
 * For headers, unfold() comes first, headerfield() picks a field, and mimevalue() or mimeparam()
 * reads it. Names pass through decodewords() or the RFC 2231 pieces, and both end in toutf8().
 */
#include "post/decoders.h"

#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <map>

#include "platform/dostext.h"

namespace zem {
namespace {

// Both marks have the top bit set, which no value from 0 to 63 has. Values can thus be ORed
// together and tested once against 0x80.
constexpr unsigned char kInvalid = 0xff;
constexpr unsigned char kPad = 0xfe;

// Filled at compile time, so the tables need no set-up at run time and no order of initialization
// to be kept.
struct Tables {
  std::array<unsigned char, 256> uu{};
  std::array<unsigned char, 256> b64{};
  constexpr Tables() {
    for (auto& v : uu) v = kInvalid;
    for (auto& v : b64) v = kInvalid;
    // " " to "`": the values 0 to 63, "`" standing for 0 as the blank does.
    for (int c = 32; c <= 96; ++c) uu[c] = static_cast<unsigned char>((c - 32) & 63);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) b64[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    // Padding has a mark of its own, since "=" is allowed but carries no bits.
    b64['='] = kPad;
  }
};
constexpr Tables kTables;

// UUENCODE two characters at a time: the 12 bits of a pair, 0x8000 when
// either is outside the alphabet.
struct PairTable {
  // A valid pair needs 12 bits, at most 4095, which leaves bit 15 free as the error mark.
  std::array<std::uint16_t, 65536> v{};
  PairTable() {
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned b = 0; b < 256; ++b) {
        const unsigned x = kTables.uu[a], y = kTables.uu[b];
        // For "0V" the values are 16 and 54, giving 16 * 64 + 54 = 1078.
        v[a << 8 | b] = static_cast<std::uint16_t>(x == kInvalid || y == kInvalid ? 0x8000 : (x << 6 | y));
      }
  }
};
// Built on the first call and kept from then on; the language makes sure that happens once even if
// threads race for it.
const PairTable& uupairs() {
  static const PairTable table;
  return table;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

bool equalnocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (downcase(a[i]) != downcase(b[i])) return false;
  return true;
}

// Also drops "\r" at either end, which blank() does not count as a blank, so values read from CRLF
// lines come out without it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = downcase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// --- UUENCODE --------------------------------------------------------------

bool uubeginline(std::string_view line) {
  // The word alone is not enough, as plain text may start a line with "begin ". An octal mode and
  // a blank after it are required too: "begin 644 a" passes, "begin at 8" does not.
  if (line.substr(0, 6) != "begin ") return false;
  line.remove_prefix(6);
  while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7') ++digits;
  return digits > 0 && digits < line.size() && line[digits] == ' ';
}

std::string uubeginname(std::string_view line) {
  if (!uubeginline(line)) return {};
  line.remove_prefix(6);
  while (!line.empty() && line[0] == ' ') line.remove_prefix(1);
  // uubeginline() has made sure that a blank follows the mode, so find() succeeds here. All behind
  // that blank is the name, inner blanks included: "begin 644 my file.txt" gives "my file.txt".
  line.remove_prefix(line.find(' ') + 1);
  while (!line.empty() && (blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

// Only blanks and "\r" may follow, so a line that merely starts with these letters, such as
// "ending", does not close the data.
bool uuendline(std::string_view line) {
  if (line.substr(0, 3) != "end") return false;
  for (char c : line.substr(3))
    if (!blank(c) && c != '\r') return false;
  return true;
}

// Decodes one line into `out`, which needs room for whole groups, not just for the `n` bytes
// reported; line.size() bytes are enough. An empty line is valid and gives none. On failure n is
// 0, though `out` may have been written to.
UuStatus uudecodeline(std::string_view line, char* out, std::size_t& n) {
  n = 0;
  if (line.empty()) return UuStatus::kOk;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char count = kTables.uu[p[0]];
  if (count == kInvalid) return UuStatus::kBadChar;
  // Bytes come in threes, each from four characters, and a last group begun is there in full: a
  // count of 4 needs 2 groups and thus 9 characters with the length character.
  const std::size_t groups = (count + 2u) / 3u;
  const std::size_t need = 1 + 4 * groups;
  if (line.size() < need) return UuStatus::kBadLength;
  // After the data: a check character, then only blanks.
  for (std::size_t i = need; i < line.size(); ++i) {
    if (line[i] == ' ' || line[i] == '\r') continue;
    // One character of the alphabet is let through directly behind the data; a second one means
    // that the length character and the line disagree.
    if (i == need && kTables.uu[p[i]] != kInvalid) continue;
    return UuStatus::kBadLength;
  }
  // groups * 3 < need <= line.size(): the room suffices.
  auto* o = reinterpret_cast<unsigned char*>(out);
  const std::uint16_t* pairs = uupairs().v.data();
  // Error marks are gathered over the whole line and tested once after the loop, which keeps the
  // loop free of branches.
  unsigned bad = 0;
  const unsigned char* q = p + 1;
  for (std::size_t g = 0; g < groups; ++g, q += 4, o += 3) {
    const unsigned hi = pairs[q[0] << 8 | q[1]], lo = pairs[q[2] << 8 | q[3]];
    bad |= hi | lo;
    const unsigned v = hi << 12 | lo;
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
  }
  if (bad & 0x8000) return UuStatus::kBadChar;
  // The count, not groups * 3: the fill bytes of the last group have been written but are not
  // reported.
  n = count;
  return UuStatus::kOk;
}

UuStatus uudecodeline(std::string_view line, std::string& out) {
  const std::size_t old = out.size();
  // Decoding shrinks the text, so line.size() more bytes are room enough. After a failure n is 0
  // and the string is back at its old length.
  out.resize(old + line.size());
  std::size_t n = 0;
  const UuStatus s = uudecodeline(line, out.data() + old, n);
  out.resize(old + n);
  return s;
}

// --- BASE64 ----------------------------------------------------------------

bool Base64Decoder::alphabetonly(std::string_view text) {
  // "=" passes as well, since it is marked kPad and not kInvalid.
  for (const char c : text)
    if (kTables.b64[static_cast<unsigned char>(c)] == kInvalid) return false;
  return true;
}

// Unlike the UUENCODE form, this one keeps the bytes decoded before a failure: n is set whatever
// the status.
Base64Decoder::Status Base64Decoder::feed(std::string_view text, std::string& out) {
  const std::size_t old = out.size();
  out.resize(old + room(text.size()));
  std::size_t n = 0;
  const Status s = feed(text, out.data() + old, n);
  out.resize(old + n);
  return s;
}

Base64Decoder::Status Base64Decoder::feed(std::string_view text, char* out, std::size_t& n) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* p = begin;
  const unsigned char* end = begin + text.size();
  auto* o = reinterpret_cast<unsigned char*>(out);
  // The fast loop may only start on a group boundary. With characters left over from an earlier
  // call, or after the end, all of the text has to go through slow().
  if (n_ == 0 && !ended_) {
    // Whole groups without padding, four characters at a time.
    while (end - p >= 4) {
      const unsigned a = kTables.b64[p[0]], b = kTables.b64[p[1]], c = kTables.b64[p[2]], d = kTables.b64[p[3]];
      if ((a | b | c | d) & 0x80) break;  // invalid or padding: the slow way
      // For "SGVs" the values are 18, 6, 21 and 44: 18 * 4 + 0 = 72, 6 * 16 + 5 = 101, and the low
      // byte of 21 * 64 + 44 is 108, "Hel". The casts cut off the bits that belong to the byte
      // before.
      o[0] = static_cast<unsigned char>(a << 2 | b >> 4);
      o[1] = static_cast<unsigned char>(b << 4 | c >> 2);
      o[2] = static_cast<unsigned char>(c << 6 | d);
      o += 3;
      p += 4;
    }
  }
  // Takes what the fast loop left: a rest of under four characters, a padded group, or the group
  // with the invalid character, which only slow() can tell apart and locate.
  const Status s = slow(p, end, begin, o);
  n = static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out));
  return s;
}

// Goes character by character. acc_ collects the bits of the current group, n_ counts its
// characters with padding and pad_ the padding alone; as members they outlive the call, so a group
// may be split between two texts.
Base64Decoder::Status Base64Decoder::slow(const unsigned char* p, const unsigned char* end,
                                          const unsigned char* begin, unsigned char*& o) {
  for (; p < end; ++p) {
    // Counted from the start of the text passed to feed(), whole groups done by the fast loop
    // included. It tells the place of an error only when the status reports one.
    failedat_ = static_cast<std::size_t>(p - begin);
    if (ended_) return kAfterEnd;
    const unsigned char v = kTables.b64[*p];
    if (v == kInvalid) return kBadChar;
    if (v == kPad) {
      // The first two characters of a group are needed for a single byte, so "=" can only be the
      // third or fourth.
      if (n_ < 2) return kBadPadding;
      ++pad_;
    } else {
      // Inside a group nothing but padding may follow padding: "YQ=a" fails here, whereas text
      // after a complete "YQ==" fails as kAfterEnd.
      if (pad_ > 0) return kBadPadding;
      acc_ = acc_ << 6 | v;
    }
    if (++n_ < 4) continue;
    if (pad_ == 0) {
      *o++ = static_cast<unsigned char>(acc_ >> 16);
      *o++ = static_cast<unsigned char>(acc_ >> 8);
      *o++ = static_cast<unsigned char>(acc_);
    } else {
      // Moves the bits to where a full group would have them. "YQ==" gives 24 * 64 + 16 = 0x610,
      // shifted by 12 to 0x610000, whose top byte is 0x61, "a".
      acc_ <<= 6 * pad_;
      *o++ = static_cast<unsigned char>(acc_ >> 16);
      if (pad_ == 1) *o++ = static_cast<unsigned char>(acc_ >> 8);
      // A padded group closes the data for good; the flag holds over later calls too.
      ended_ = true;
    }
    acc_ = 0;
    n_ = 0;
    pad_ = 0;
  }
  // Also returned when the text stops inside a group. Whether the data as a whole is complete can
  // be told only after the last call.
  return kFed;
}

// --- yEnc ------------------------------------------------------------------

namespace {

bool number(std::string_view v, long long& out) {
  // Eighteen digits always fit a long long, so the sum below cannot overflow. Signs and blanks
  // fail as non-digits, and `out` is left alone on failure.
  if (v.empty() || v.size() > 18) return false;
  long long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  out = n;
  return true;
}

bool hex32(std::string_view v, std::uint32_t& out) {
  // The prefix is dropped only if something follows it, so a bare "0x" fails at the "x". Fewer
  // than eight digits are fine: "1f" is 31.
  if (v.size() > 2 && v[0] == '0' && downcase(v[1]) == 'x') v.remove_prefix(2);
  if (v.empty() || v.size() > 8) return false;
  std::uint32_t n = 0;
  for (char c : v) {
    const int d = hexdigit(c);
    if (d < 0) return false;
    n = n << 4 | static_cast<std::uint32_t>(d);
  }
  out = n;
  return true;
}

}  // namespace

// Reads a yEnc control line into its fields; any other line comes back as kNone. The keyword must
// be followed by a blank, so a data line that happens to start with similar letters is not taken
// for one.
YLine yline(std::string_view line) {
  YLine y;
  std::string_view rest;
  for (auto [word, kind] : {std::pair{std::string_view("=ybegin "), YLine::kBegin},
                            std::pair{std::string_view("=ypart "), YLine::kPart},
                            std::pair{std::string_view("=yend "), YLine::kEnd}}) {
    if (line.substr(0, word.size()) == word) {
      y.kind = kind;
      rest = line.substr(word.size());
    }
  }
  if (y.kind == YLine::kNone) return y;
  while (!rest.empty()) {
    while (!rest.empty() && blank(rest[0])) rest.remove_prefix(1);
    // The name may contain blanks and "=", so it runs to the end of the line and ends the search:
    // "name=movie 1.mpg" gives "movie 1.mpg". Keys are read only in front of it.
    if (rest.substr(0, 5) == "name=") {
      y.hasname = true;
      y.name = std::string(trim(rest.substr(5)));
      break;
    }
    const std::size_t stop = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, stop);
    rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop);
    const std::size_t eq = word.find('=');
    // Words without "=" and keys not listed below are passed over without making the line bad.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = word.substr(0, eq), value = trim(word.substr(eq + 1));
    bool ok = true;
    if (key == "size") ok = number(value, y.size);
    else if (key == "part") ok = number(value, y.part);
    else if (key == "total") ok = number(value, y.total);
    else if (key == "begin") ok = number(value, y.begin);
    else if (key == "end") ok = number(value, y.end);
    else if (key == "crc32") ok = y.hascrc32 = hex32(value, y.crc32);
    else if (key == "pcrc32") ok = y.haspcrc32 = hex32(value, y.pcrc32);
    // A known key with an unreadable value marks the line, but the other keys are still read. For
    // the CRCs the has-flag also stays false, so an unreadable one is not mistaken for a value.
    if (!ok) y.bad = true;
  }
  return y;
}

// Each byte was raised by 42 for sending, and after "=" by 64 more, hence the 106. "k" (107) gives
// 65, "A"; "=}" gives 125 - 106 = 19. Every character counts as data, so the line end has to be
// off already. The output is never longer than the line.
bool ydecodeline(std::string_view line, char* out, std::size_t& n) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char* end = p + line.size();
  n = 0;
  while (p < end) {
    const unsigned char c = *p++;
    if (c != '=') {
      *o++ = static_cast<unsigned char>(c - 42);
      continue;
    }
    // A line ending in a lone "=" has lost half of a pair. n is still 0 then, so none of the line
    // is reported.
    if (p == end) return false;
    *o++ = static_cast<unsigned char>(*p++ - 106);
  }
  n = static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out));
  return true;
}

bool ydecodeline(std::string_view line, std::string& out) {
  const std::size_t old = out.size();
  out.resize(old + line.size());
  std::size_t n = 0;
  const bool ok = ydecodeline(line, out.data() + old, n);
  out.resize(old + n);
  return ok;
}

// `crc` is the result so far, 0 at the start, so data can be checked piece by piece as it is
// decoded.
std::uint32_t crc32of(std::uint32_t crc, std::string_view data) {
  // zlib takes lengths as uInt: feed it in pieces that fit.
  while (!data.empty()) {
    const std::size_t n = data.size() < (1u << 30) ? data.size() : (1u << 30);
    crc = static_cast<std::uint32_t>(
        ::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n)));
    data.remove_prefix(n);
  }
  return crc;
}

// --- MIME header names -----------------------------------------------------

std::vector<HeaderField> unfold(const std::vector<std::string>& lines) {
  std::vector<HeaderField> fields;
  for (const std::string& l : lines) {
    std::string_view line = l;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && blank(line[0])) {
      // The leading blank of a continuation line is kept, as it may separate two words. With no
      // field before it, the line is dropped.
      if (!fields.empty()) fields.back().value += line;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    fields.push_back({std::string(trim(line.substr(0, colon))), std::string(line.substr(colon + 1))});
  }
  return fields;
}

// Returns the first field of that name, in any case of letters. The pointer goes into `fields` and
// holds only as long as the vector is not changed.
const std::string* headerfield(const std::vector<HeaderField>& fields, std::string_view name) {
  for (const HeaderField& f : fields)
    if (equalnocase(f.name, name)) return &f.value;
  return nullptr;
}

// The bare value before any parameters, in lower case and without quotes, ready for comparing: "
// BASE64" gives "base64".
std::string mimevalue(std::string_view value) {
  value = trim(value.substr(0, value.find(';')));
  std::string out;
  for (char c : value)
    if (c != '"') out.push_back(downcase(c));
  return out;
}

namespace {

// Text in `charset` as UTF-8; as it stands when the charset is UTF-8 or
// ASCII, unknown, or the text is not valid in it.
std::string toutf8(std::string_view charset, std::string text) {
  std::string cs;
  for (char c : charset) cs.push_back(downcase(c));
  if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii" || cs == "ascii") return text;
  iconv_t cd = ::iconv_open("UTF-8", cs.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Four bytes for each one of input, and a few spare. If that should not do, iconv reports an
  // error and the text is returned as it came.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = text.data();
  std::size_t inleft = text.size();
  char* o = out.data();
  std::size_t outleft = out.size();
  const std::size_t r = ::iconv(cd, &in, &inleft, &o, &outleft);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || inleft != 0) return text;
  out.resize(out.size() - outleft);
  return out;
}

std::string percentdecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits behind it stays in the text as it is. "%C3%A9" gives the two
    // bytes 0xc3 0xa9.
    if (s[i] == '%' && i + 2 < s.size() && hexdigit(s[i + 1]) >= 0 && hexdigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexdigit(s[i + 1]) * 16 + hexdigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string base64text(std::string_view s) {
  Base64Decoder d;
  std::string out;
  std::string clean(s);
  while (clean.size() % 4 != 0) clean.push_back('=');  // encoders that leave the padding out
  // One character over a whole group gets three "=" above, which feed() refuses as bad padding;
  // like other invalid text it is then returned undecoded.
  if (d.feed(clean, out) != Base64Decoder::kFed) return std::string(s);
  return out;
}

// One encoded word's text, or false when `word` is none.
bool decodeword(std::string_view word, std::string& out) {
  if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=") return false;
  const std::string_view inner = word.substr(2, word.size() - 4);
  const std::size_t q1 = inner.find('?');
  // The encoding is a single letter, so the next "?" must stand exactly two places after the
  // first.
  if (q1 == std::string_view::npos || q1 + 2 >= inner.size() || inner[q1 + 2] != '?') return false;
  std::string_view charset = inner.substr(0, q1);
  charset = charset.substr(0, charset.find('*'));  // RFC 2231 language
  const char enc = downcase(inner[q1 + 1]);
  const std::string_view text = inner.substr(q1 + 3);
  std::string raw;
  if (enc == 'b') {
    raw = base64text(text);
  } else if (enc == 'q') {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // In this encoding "_" stands for a blank, which may not occur inside an encoded word.
      if (text[i] == '_') {
        raw.push_back(' ');
      } else if (text[i] == '=' && i + 2 < text.size() && hexdigit(text[i + 1]) >= 0 &&
                 hexdigit(text[i + 2]) >= 0) {
        raw.push_back(static_cast<char>(hexdigit(text[i + 1]) * 16 + hexdigit(text[i + 2])));
        i += 2;
      } else {
        raw.push_back(text[i]);
      }
    }
  } else {
    return false;
  }
  out += toutf8(charset, std::move(raw));
  return true;
}

}  // namespace

// Blanks between two encoded words are dropped, as they only separate them; blanks before ordinary
// text stay. So "=?utf-8?q?a?= =?utf-8?q?b?=" gives "ab", but "=?utf-8?q?a?= b" gives "a b".
std::string decodewords(std::string_view text) {
  std::string out;
  std::string pending;  // blanks after an encoded word, dropped before the next one
  bool afterword = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, 2) == "=?") {
      // An encoded word ends at the "?=" after its charset and encoding.
      std::size_t q = text.find('?', i + 2);
      // Both "?" have to be passed before looking for the end: in "=?utf-8?q?=C3=A9?=" the first
      // "?=" is the one where the text begins.
      if (q != std::string_view::npos) q = text.find('?', q + 1);
      const std::size_t close = q == std::string_view::npos ? q : text.find("?=", q + 1);
      if (close != std::string_view::npos) {
        std::string word;
        if (decodeword(text.substr(i, close + 2 - i), word)) {
          out += word;
          pending.clear();
          afterword = true;
          i = close + 2;
          continue;
        }
      }
    }
    if (afterword && blank(text[i])) {
      pending.push_back(text[i++]);
      continue;
    }
    out += pending;
    pending.clear();
    afterword = false;
    out.push_back(text[i++]);
  }
  return out + pending;
}

// Finds a parameter such as the filename in a field's value. The plain form and the numbered RFC
// 2231 pieces are gathered first and chosen between at the end, because they may come in any
// order. `out` is untouched when the result is false.
bool mimeparam(std::string_view value, std::string_view param, std::string& out) {
  std::string plain;
  bool hasplain = false;
  std::map<int, std::pair<bool, std::string>> pieces;  // RFC 2231 continuations: encoded?, text
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (blank(value[i]) || value[i] == ';')) ++i;
    const std::size_t eq = value.find('=', i);
    if (eq == std::string_view::npos) break;
    const std::string_view attr = trim(value.substr(i, eq - i));
    std::size_t j = eq + 1;
    while (j < value.size() && blank(value[j])) ++j;
    std::string text;
    if (j < value.size() && value[j] == '"') {
      // Inside quotes a ";" is part of the text, and a backslash makes the next character plain,
      // even a quote.
      for (++j; j < value.size() && value[j] != '"'; ++j) {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        text.push_back(value[j]);
      }
      if (j < value.size()) ++j;
      i = value.find(';', j);
    } else {
      const std::size_t semi = value.find(';', j);
      text = std::string(trim(value.substr(j, semi == std::string_view::npos ? semi : semi - j)));
      i = semi;
    }
    // attr: param, param*, param*N, param*N*
    if (attr.size() < param.size() || !equalnocase(attr.substr(0, param.size()), param)) continue;
    std::string_view tail = attr.substr(param.size());
    if (tail.empty()) {
      plain = std::move(text);
      hasplain = true;
      continue;
    }
    // A longer name that merely begins with the one sought, such as "filenames" for "filename",
    // ends here.
    if (tail[0] != '*') continue;
    tail.remove_prefix(1);
    bool encoded = false;
    if (!tail.empty() && tail.back() == '*') {
      encoded = true;
      tail.remove_suffix(1);
    }
    long long n = 0;
    if (tail.empty()) {
      encoded = true;  // param*= : one piece, encoded
    } else if (!number(tail, n) || n > 999) {
      // The limit keeps the number well within the int used as the map's key.
      continue;
    }
    pieces[static_cast<int>(n)] = {encoded, std::move(text)};
  }
  // The RFC 2231 form wins over a plain one given beside it.
  if (!pieces.empty()) {
    std::string charset, raw;
    int expect = 0;
    for (auto& [n, piece] : pieces) {
      // The map hands the pieces over by number, so their order in the header does not matter.
      if (n != expect++) break;  // a gap ends the value
      std::string_view t = piece.second;
      if (piece.first) {
        // Only the first piece names the charset, as charset'language'text: "utf-8''caf%C3%A9.txt"
        // gives "utf-8", and "caf%C3%A9.txt" remains to be decoded.
        if (n == 0) {
          const std::size_t a = t.find('\''), b = a == std::string_view::npos ? a : t.find('\'', a + 1);
          if (b != std::string_view::npos) {
            charset = std::string(t.substr(0, a));
            t.remove_prefix(b + 1);
          }
        }
        raw += percentdecode(t);
      } else {
        raw += t;
      }
    }
    // Converted only once all pieces are joined, since a character of several bytes may be split
    // between two of them.
    out = toutf8(charset, std::move(raw));
    return true;
  }
  if (!hasplain) return false;
  out = decodewords(plain);
  return true;
}

}  // namespace zem
