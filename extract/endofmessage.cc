// The line that ends an article ends whatever result or part number it had.
#include "core/errortrap.h"
#include "extract/extract.h"
#include "extract/results.h"
#include "extract/state.h"

namespace zem {

void endofmessage(Sys& sys, int& resultfile, std::string& partext, ResultNames& names) {
  enter(sys, "endofmessage");
  closeresult(sys, names, resultfile);
  putnotices(sys, names);
  // The line as read is not copied: whatever followed its period is dropped.
  writeline(sys, kFileCopy, ".");
  endresultstate(partext);
}

}  // namespace zem
