// BASE64 extraction: a Content-Disposition line, or the empty line of a MIME
// part whose held header says BASE64, opens a result file that takes the
// rest of the part; the end of the article closes it.
#include "core/errortrap.h"
#include "extract/extract.h"
#include "extract/results.h"

namespace zem {

void contentdisposition(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                        std::string& resultname, int& resultfile, int& b64count, int& unkcount,
                        ResultNames& names) {
  enter(sys, "contentdisposition");
  closeresult(sys, names, resultfile);
  const std::size_t quote = textline.find('"');
  resultname = getname(sys, std::string(quote == std::string_view::npos ? textline : textline.substr(quote + 1)));
  beginresult(sys, kBase64, {&textline, 1}, outdir, partext, resultname, resultfile, b64count, unkcount, names);
}

void base64line(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "base64line");
  writeline(sys, resultfile, unstuffed(sys, textline));
}

}  // namespace zem
