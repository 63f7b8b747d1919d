// The decoders of the attachments' encodings, line by line, each with the
// check it makes: UUENCODE lines against their length characters, BASE64
// against its alphabet and padding, yEnc against its size and CRC. Each
// appends the bytes it decodes to a string; none does any I/O. Beside them,
// the names the attachments give themselves: a begin line's, a MIME header's
// (RFC 2231 and RFC 2047 forms decoded), a yEnc header's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

// --- UUENCODE --------------------------------------------------------------

// A begin line: "begin", blanks, the octal mode, a blank and the name.
bool uubeginline(std::string_view line);
// The name a begin line gives (trailing blanks dropped); empty when none.
std::string uubeginname(std::string_view line);
// "end", trailing blanks ignored.
bool uuendline(std::string_view line);

enum class UuStatus { kOk, kBadLength, kBadChar };
// Decodes one data line: its length character says how many bytes it holds,
// and the line holds exactly the characters for them (four for every three
// bytes begun), and at most one check character and trailing blanks more.
// An empty line holds no bytes. Nothing is appended unless kOk.
UuStatus uudecodeline(std::string_view line, std::string& out);
// The same into `out`, which has room for line.size() bytes; `n` the bytes.
UuStatus uudecodeline(std::string_view line, char* out, std::size_t& n);

// --- BASE64 ----------------------------------------------------------------

// RFC 2045 BASE64 in pieces of any size (the lines without their line ends
// and trailing blanks): only the alphabet, "=" padding only at the very end
// of the data, and the data a whole number of groups of four.
class Base64Decoder {
 public:
  // Whether `text` holds nothing but the alphabet and "=".
  static bool alphabetonly(std::string_view text);
  enum Status { kFed, kBadChar, kBadPadding, kAfterEnd };
  Status feed(std::string_view text, std::string& out);
  // The same into `out`, which has room for room(text.size()) bytes; `n` the bytes.
  Status feed(std::string_view text, char* out, std::size_t& n);
  static constexpr std::size_t room(std::size_t chars) { return chars / 4 * 3 + 3; }
  // Whether the data ended on a whole group of four.
  bool complete() const { return n_ == 0; }
  // The offset, within the text fed last, of the character that failed.
  std::size_t failedat() const { return failedat_; }

 private:
  Status slow(const unsigned char* p, const unsigned char* end, const unsigned char* begin, unsigned char*& o);
  std::uint32_t acc_ = 0;
  int n_ = 0;       // characters of the current group
  int pad_ = 0;     // "=" in the current group
  bool ended_ = false;  // a group with padding was completed
  std::size_t failedat_ = 0;
};

// --- yEnc ------------------------------------------------------------------

// The keywords of a "=ybegin", "=ypart" or "=yend" line; -1 for a number not
// given. name= runs to the end of the line, blanks included.
struct YLine {
  enum Kind { kNone, kBegin, kPart, kEnd };
  Kind kind = kNone;
  long long size = -1, part = -1, total = -1, begin = -1, end = -1;
  bool hascrc32 = false, haspcrc32 = false;
  std::uint32_t crc32 = 0, pcrc32 = 0;
  bool hasname = false;
  std::string name;
  bool bad = false;  // a number or CRC that is no number
};
// The line's kind and keywords (kNone for a data line).
YLine yline(std::string_view line);

// Decodes one data line: every byte is (b - 42) mod 256, "=" and the next
// byte (b - 106) mod 256. False, with nothing appended, for an "=" that ends
// the line (an escape is never split).
bool ydecodeline(std::string_view line, std::string& out);
// The same into `out`, which has room for line.size() bytes; `n` the bytes.
bool ydecodeline(std::string_view line, char* out, std::size_t& n);

// CRC-32 (zlib's) of `data`, continuing `crc`.
std::uint32_t crc32of(std::uint32_t crc, std::string_view data);

// --- MIME header names -----------------------------------------------------

// A header field, its continuation lines joined ("Name", "value").
struct HeaderField {
  std::string name;
  std::string value;
};
// Unfolds header lines (a line beginning with a blank or tab continues the
// one before it).
std::vector<HeaderField> unfold(const std::vector<std::string>& lines);
// The value of the header field `name` (any case), or null.
const std::string* headerfield(const std::vector<HeaderField>& fields, std::string_view name);
// The parameter `param` of a header field's value (any case): a token or a
// quoted string, RFC 2231 forms (param*=charset'lang'%XX, continuations
// param*0*=, param*1=, ...) joined and decoded, RFC 2047 encoded words
// decoded; text in another character set than UTF-8 is turned into UTF-8.
// False when the value has no such parameter.
bool mimeparam(std::string_view value, std::string_view param, std::string& out);
// The field's value without parameters and blanks, in lower case
// ("base64" of "Base64 ; x=y").
std::string mimevalue(std::string_view value);
// RFC 2047 encoded words of a text decoded; other text as it stands.
std::string decodewords(std::string_view text);

}  // namespace zem
