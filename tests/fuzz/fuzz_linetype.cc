// linetype on any line in any extraction state: the first byte picks the
// state, the rest is the line. The code is always one of the eleven, and the
// lines that start or end a result keep their code in every state (encoded
// data that only looks like an article's end or start aside).
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/extract.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzRig rig;
  static const char* const kStates[] = {"", "01", "02", "99", "uue", "u01", "u64", "64", "601", "664", "uuue", "6664", "u", "6"};
  if (size == 0) return 0;
  const std::string partext = kStates[data[0] % (sizeof kStates / sizeof kStates[0])];
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  int code = 0;
  linetype(rig.sys, line, partext, code);
  fuzz::require(code >= 1 && code <= 11, "code outside 1 to 11");
  const bool uu = partext.size() >= 2 && partext[0] == 'u';
  if (!line.empty() && line[0] == '.') {
    // In UUENCODE data only "." itself (trailing blanks aside) ends it.
    const bool dot = line.find_first_not_of(' ', 1) == std::string::npos;
    fuzz::require(code == (!uu || dot ? 8 : 4), "a line beginning '.' ends the article, or is UUENCODE data");
  }
  if (line.starts_with("Subject:")) fuzz::require(code == 2, "a subject line is a subject line in every state");
  if (line.starts_with("220")) {
    // Without a blank it is encoded data while a result or a part is current.
    const bool start = partext.empty() || line.find(' ') != std::string::npos;
    fuzz::require((code == 9) == start, "a '220' line starts an article when idle or when it holds a blank");
  }
  if (code == 4) fuzz::require(partext.size() >= 2 && partext[0] == 'u', "UUENCODE data only while one is current");
  if (code == 7) fuzz::require(partext.size() >= 2 && partext[0] == '6', "BASE64 data only while one is current");
  return 0;
}
