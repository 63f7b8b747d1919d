// BASE64 extraction: a Content-Disposition line opens a result file that
// takes the rest of the MIME part; the end of the article closes it. The
// first encoded line of a later part of a multi-part post opens the next
// numbered part file under the name of the result before it.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/results.h"

namespace zem {

void contentdisposition(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                        std::string& resultname, int& resultfile, int& b64count, int& unkcount) {
  enter(sys, "contentdisposition");
  if (resultfile == kFileResult) closefile(sys, kFileResult);
  const std::size_t quote = textline.find('"');
  const std::string nametext(quote == std::string_view::npos ? textline : textline.substr(quote + 1));
  resultname = getname(sys, nametext);
  if (resultname.empty()) unknownname(resultname, unkcount);
  if (partext.empty())
    partext = "64";
  else
    partext.insert(0, 1, '6');
  const std::string filename = resultname + "." + partext;
  ++b64count;
  showresult(sys, kBase64Field, b64count, filename);
  resultfile = kFileResult;
  const std::string path = resultpath(outdir, filename);
  openout(sys, kFileResult, path);
  writeline(sys, kFileResult, textline);
  writenotice(sys, "BASE64", path);
}

void base64line(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "base64line");
  writeline(sys, resultfile, textline);
}

void endofmessage(Sys& sys, int& resultfile, std::string& partext) {
  enter(sys, "endofmessage");
  if (resultfile == kFileResult) {
    closefile(sys, kFileResult);
    resultfile = 0;
  }
  writeline(sys, kFileCopy, ".");
  partext.clear();
}

void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount) {
  enter(sys, "opencontinuefile");
  if (resultfile == kFileResult) {
    closefile(sys, kFileResult);
    resultfile = 0;
  }
  // 60 or 61 characters make a UUENCODE line, 72 a BASE64 line.
  const bool base64 = rtrim(textline).size() == 72;
  int& count = base64 ? b64count : uucount;
  ++count;
  resultfile = kFileResult;
  partext.insert(0, 1, base64 ? '6' : 'u');
  if (resultname.empty()) unknownname(resultname, unkcount);
  const std::string filename = resultname + "." + partext;
  showresult(sys, base64 ? kBase64Field : kUuencodeField, count, filename);
  const std::string path = resultpath(outdir, filename);
  openout(sys, kFileResult, path);
  resultfile = kFileResult;
  writeline(sys, kFileResult, textline);
  writenotice(sys, base64 ? "BASE64" : "UUENCODE", path);
}

}  // namespace zem
