// getname on any name text: at most 8 characters, no ".", and always a piece
// of the text itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/names.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzRig rig;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = getname(rig.sys, text);
  fuzz::require(name.size() <= 8, "name longer than 8 characters");
  fuzz::require(name.find('.') == std::string::npos, "name holds a '.'");
  fuzz::require(text.find(name) != std::string::npos, "name is not taken from the text");
  fuzz::require(name.empty() || name[0] != ' ' || name.size() == 8, "leading blanks were not removed");
  return 0;
}
