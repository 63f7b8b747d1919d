// linetype on any line in any extraction state: the first byte picks the
// state and where the line stands in its article, the rest is the line. The
// code is always one of the fifteen; only "." ends an article and only "220 n"
// starts one, in every state but yEnc data, where every other line is data
// until "=yend".
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/article.h"
#include "extract/linetype.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzRig rig;
  static const char* const kStates[] = {"", "01", "02", "99", "uue", "u01", "u64", "64", "601", "664", "uuue", "6664", "u", "6", "yen", "y01", "y", "61", "69"};
  if (size == 0) return 0;
  const std::string partext = kStates[data[0] % (sizeof kStates / sizeof kStates[0])];
  ArticleState art;
  art.inarticle = (data[0] & 0x10) != 0;
  art.header = (data[0] & 0x20) != 0;
  art.subject = (data[0] & 0x40) != 0;
  // A two-digit state is a part number a subject announced, or "64" the
  // single BASE64 result.
  art.announced = partext.size() == 2 && partext[0] >= '0' && partext[0] <= '9' && (data[0] & 0x08) != 0;
  if (data[0] & 0x80) declareboundary(art, "Content-Type: multipart/mixed; boundary=\"----=_b\"");
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  int code = 0;
  linetype(rig.sys, line, partext, art, code);
  fuzz::require(code >= 1 && code <= 15, "code outside 1 to 15");
  const bool uu = partext.size() >= 2 && partext[0] == 'u';
  const bool yenc = partext.size() >= 2 && partext[0] == 'y';
  // Only "." itself (trailing blanks aside) ends an article.
  const bool dot = !line.empty() && line[0] == '.' && line.find_first_not_of(' ', 1) == std::string::npos;
  if (yenc) {
    // yEnc data ends only at "=yend" and at the article's end.
    const int expect = dot ? 8 : line == "=yend" || line.starts_with("=yend ") ? 15 : line.starts_with(".") ? 14 : 13;
    fuzz::require(code == expect, "inside yEnc data every line is data but '=yend' and '.'");
    return 0;
  }
  fuzz::require((code == 8) == dot, "only a line '.' ends the article");
  if (line.starts_with("Subject:"))
    fuzz::require((code == 2) == !art.subject, "the first subject line is the subject in every state");
  // A server's response line, "220 " and a digit, starts an article in every state.
  const bool start = line.size() >= 5 && line.starts_with("220 ") && line[4] >= '0' && line[4] <= '9';
  fuzz::require((code == 9) == start, "only a '220 n' line starts an article");
  if (code == 5) fuzz::require(uu, "an end line ends only UUENCODE data");
  if (code == 4) fuzz::require(partext.size() >= 2 && partext[0] == 'u', "UUENCODE data only while one is current");
  const bool b64 = partext.size() >= 3 ? partext[0] == '6' : partext == "64" && !art.announced;
  if (code == 7) fuzz::require(b64, "BASE64 data only while one is current");
  return 0;
}
