// The first line of an article: counted, shown, and copied as it is.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "screen/fields.h"

namespace zem {

void newmessage(Sys& sys, std::string_view textline, int& msgcount) {
  enter(sys, "newmessage");
  ++msgcount;
  printat(sys, kMessageField.row, kMessageField.col, numtext(msgcount));
  writeline(sys, kFileCopy, textline);
}

}  // namespace zem
