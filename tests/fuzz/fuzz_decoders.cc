// The decoders and the attachments' names on any input: no fault, a BASE64
// text gives the same bytes however it is cut into pieces, and a decoded
// file's name never names a directory, holds a control byte or is empty of
// everything but dots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "post/decode.h"
#include "post/decoders.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string name = decodedname(text);
  fuzz::require(name.find_first_of("/\\") == std::string::npos, "the name names a directory");
  for (char c : name)
    fuzz::require(static_cast<unsigned char>(c) >= 32 && c != 127, "the name holds a control byte");
  fuzz::require(name.empty() || name.find_first_not_of('.') != std::string::npos, "the name is dots only");
  fuzz::require(name.size() <= 220, "the name is too long");
  fuzz::require(name.empty() || (name.front() != ' ' && name.back() != ' '), "blanks at the name's ends");

  std::string out;
  uudecodeline(text, out);
  out.clear();
  if (ydecodeline(text, out)) fuzz::require(out.size() <= text.size(), "yEnc gave more bytes than it read");
  (void)yline(text);
  std::string param;
  mimeparam(text, "filename", param);
  (void)decodewords(text);
  (void)unfold({text, " " + text});

  // Whole, and in two pieces cut where the first byte says.
  Base64Decoder whole, cut;
  std::string a, b;
  const Base64Decoder::Status sa = whole.feed(text, a);
  const std::size_t at = size > 0 ? data[0] % (size + 1) : 0;
  Base64Decoder::Status sb = cut.feed(std::string_view(text).substr(0, at), b);
  if (sb == Base64Decoder::kFed) sb = cut.feed(std::string_view(text).substr(at), b);
  fuzz::require(sa == sb, "BASE64 in pieces fails otherwise");
  if (sa == Base64Decoder::kFed) {
    fuzz::require(a == b, "BASE64 in pieces decodes otherwise");
    fuzz::require(whole.complete() == cut.complete(), "BASE64 in pieces ends otherwise");
  }
  return 0;
}
