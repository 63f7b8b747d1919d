// subjectline on any subject: the part text it leaves is empty or a two-digit
// part number, and what it writes goes to the rewritten copy (here a sink).
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/subject.h"
#include "tests/fuzz/fuzzrig.h"

using namespace zem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzRig rig;
  // The sink is a file of the rig's directory, emptied now and then.
  static long inputs = 0;
  if (inputs++ % 4096 == 0) {
    rig.sys.files.close(kFileCopy);
    fuzz::require(rig.sys.files.openwrite(kFileCopy, "sink.txt") == 0, "cannot open the sink");
  }
  std::string textline(reinterpret_cast<const char*>(data), size);
  std::string partext = size % 2 ? "uue" : "";
  subjectline(rig.sys, textline, partext);
  fuzz::require(partext.empty() || (partext.size() == 2 && partext[0] >= '0' && partext[0] <= '9' &&
                                    partext[1] >= '0' && partext[1] <= '9'),
                "part text is neither empty nor two digits");
  return 0;
}
