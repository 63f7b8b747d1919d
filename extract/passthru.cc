// Lines that reach the rewritten group file unchanged.
#include "core/errortrap.h"
#include "extract/extract.h"

namespace zem {

void passthruline(Sys& sys, std::string_view textline) {
  enter(sys, "passthruline");
  writeline(sys, kFileCopy, textline);
}

}  // namespace zem
