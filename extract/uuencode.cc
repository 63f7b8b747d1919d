// UUENCODE extraction: a begin line opens a result file, the lines after it
// go into that file, an end line closes it.
#include "core/errortrap.h"
#include "extract/extract.h"
#include "extract/results.h"

namespace zem {
namespace {

// The text behind the first blank (the whole text when it has none).
std::string_view behindblank(std::string_view s) {
  const std::size_t at = s.find(' ');
  return at == std::string_view::npos ? s : s.substr(at + 1);
}

}  // namespace

void beginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
               std::string& resultname, int& resultfile, int& uucount, int& unkcount) {
  enter(sys, "beginline");
  if (resultfile == kFileResult) {
    closefile(sys, kFileResult);
    resultfile = 0;
  }
  // Behind "begin", the blank, the mode and the blank.
  const std::string nametext(behindblank(behindblank(textline)));
  resultname = getname(sys, nametext);
  if (resultname.empty()) unknownname(resultname, unkcount);
  if (partext.empty())
    partext = "uue";
  else
    partext.insert(0, 1, 'u');
  const std::string filename = resultname + "." + partext;
  ++uucount;
  showresult(sys, kUuencodeField, uucount, filename);
  resultfile = kFileResult;
  const std::string path = resultpath(outdir, filename);
  openout(sys, kFileResult, path);
  writeline(sys, kFileResult, textline);
  writenotice(sys, "UUENCODE", path);
}

void uuencodeline(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "uuencodeline");
  writeline(sys, resultfile, textline);
}

void endline(Sys& sys, int& resultfile, std::string& partext) {
  enter(sys, "endline");
  writeline(sys, resultfile, "end");
  closefile(sys, resultfile);
  resultfile = 0;
  partext.clear();
}

}  // namespace zem
