// A later part of a multi-part post has no begin line or header of its own:
// its first encoded line opens the next numbered part file, under the base
// name and kind of the set its subject belongs to when the set index knows
// it (its first part may have come in an earlier download), else under the
// name of the result before it.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/lineclass.h"
#include "extract/results.h"

namespace zem {

void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount,
                      ResultNames& names) {
  enter(sys, "opencontinuefile");
  closeresult(sys, names, resultfile);
  // 72 or 76 characters make a BASE64 line; a UUENCODE line has other lengths.
  bool base64 = lineclassing::isbase64continuation(textline);
  // A set of the kinds a continuation part can be (yEnc parts begin with
  // a line of their own).
  const SetEntry* set = subjectsset(sys, outdir, names);
  if (set != nullptr && (set->letter == kKinds[kBase64].letter || set->letter == kKinds[kUuencode].letter)) {
    resultname = set->base;
    base64 = set->letter == kKinds[kBase64].letter;
  } else if (anotherset(sys, outdir, names, resultname, kKinds[base64 ? kBase64 : kUuencode].letter)) {
    // The result before it is a part of another post's set: under its name
    // this part would replace that set's part of the same number.
    resultname.clear();
  }
  beginresult(sys, base64 ? kBase64 : kUuencode, {&textline, 1}, outdir, partext, resultname, resultfile,
              base64 ? b64count : uucount, unkcount, names);
}

}  // namespace zem
