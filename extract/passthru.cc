// Lines that reach the rewritten group file unchanged, and the article count.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "screen/fields.h"

namespace zem {

void passthruline(Sys& sys, std::string_view textline) {
  enter(sys, "passthruline");
  writeline(sys, kFileCopy, textline);
}

void newmessage(Sys& sys, std::string_view textline, int& msgcount) {
  enter(sys, "newmessage");
  ++msgcount;
  printat(sys, kMessageField.row, kMessageField.col, numtext(msgcount));
  writeline(sys, kFileCopy, textline);
}

}  // namespace zem
