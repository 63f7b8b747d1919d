// A later part of a multi-part post has no begin line or header of its own:
// its first encoded line opens the next numbered part file under the name
// of the result before it.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/results.h"

namespace zem {

void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount,
                      ResultNames& names) {
  enter(sys, "opencontinuefile");
  closeresult(sys, names, resultfile);
  // 60 or 61 characters make a UUENCODE line, 72 a BASE64 line.
  const bool base64 = rtrim(textline).size() == 72;
  beginresult(sys, base64 ? kBase64 : kUuencode, {&textline, 1}, outdir, partext, resultname, resultfile,
              base64 ? b64count : uucount, unkcount, names);
}

}  // namespace zem
