// UUENCODE extraction: a begin line opens a result file, the lines after it
// go into that file, an end line closes it.
#include "extract/uuencode.h"

#include "core/errortrap.h"
#include "extract/results.h"
#include "extract/state.h"

namespace zem {
namespace {

// The text behind the first blank (the whole text when it has none).
std::string_view behindblank(std::string_view s) {
  const std::size_t at = s.find(' ');
  return at == std::string_view::npos ? s : s.substr(at + 1);
}

}  // namespace

void beginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
               std::string& resultname, int& resultfile, int& uucount, int& unkcount, ResultNames& names) {
  enter(sys, "beginline");
  // Behind "begin", the blank, the mode and the blank.
  beginnamed(sys, kUuencode, behindblank(behindblank(textline)), {&textline, 1}, outdir, partext, resultname,
             resultfile, uucount, unkcount, names);
}

void uuencodeline(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "uuencodeline");
  writeline(sys, resultfile, unstuffed(sys, textline));
}

void endline(Sys& sys, int& resultfile, std::string& partext, ResultNames& names) {
  enter(sys, "endline");
  writeline(sys, resultfile, "end");
  closeresult(sys, names, resultfile);
  endresultstate(partext);
}

}  // namespace zem
