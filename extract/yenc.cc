// yEnc extraction: a "=ybegin" line that names its file opens a result file,
// every line after it goes into that file as data, and the "=yend" line goes
// in last and closes it. Nothing is decoded.
#include "extract/yenc.h"

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/results.h"
#include "extract/state.h"
#include "extract/subject.h"

namespace zem {
namespace {

// The value of keyword `key` ("part=") among the keywords `s`, 0 when it is
// not there. A keyword follows a blank.
long long keyword(std::string_view s, std::string_view key) {
  for (std::size_t at = s.find(key); at != std::string_view::npos; at = s.find(key, at + 1))
    if (at > 0 && s[at - 1] == ' ') return val(s.substr(at + key.size()));
  return 0;
}

}  // namespace

void ybeginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
                std::string& resultname, int& resultfile, int& ycount, int& unkcount, ResultNames& names) {
  enter(sys, "ybeginline");
  // The name is the line's last keyword and runs to its end, blanks and all;
  // the keywords before it say which part this is.
  const std::size_t at = textline.find(" name=");
  const std::string_view keywords = textline.substr(0, at + 1);
  const long long part = keyword(keywords, "part="), total = keyword(keywords, "total=");
  // A numbered part but for the one part of one: "y" and the number.
  partext.clear();
  if (part >= 1 && !(part == 1 && total == 1)) partext = (part < 10 ? "0" : "") + digits(part);
  // A part that gives its post's total belongs to the set of the file its
  // begin line names, whatever the subject says of it: posters write
  // '[1/3] - "a.rar" yEnc (2/5)' (the third file, its second part of five)
  // and "(002/005)". The file's name and size tell the post apart from the
  // other files of a release, which share its base name.
  if (part >= 1 && part <= total && total >= 2 && total <= 99) {
    names.subjectcount = static_cast<int>(total);
    names.subjectkey = std::string(kFileKey) + "SIZE=" + digits(keyword(keywords, "size=")) + " NAME=";
    names.subjectkey += textline.substr(at + 6);
    if (names.subjectkey.size() > kMaxSetKey) names.subjectkey.resize(kMaxSetKey);
  }
  beginnamed(sys, kYenc, textline.substr(at + 6), {&textline, 1}, outdir, partext, resultname, resultfile, ycount,
             unkcount, names);
}

void yencline(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "yencline");
  writeline(sys, resultfile, textline);
}

void yendline(Sys& sys, std::string_view textline, int& resultfile, std::string& partext,
              ResultNames& names) {
  enter(sys, "yendline");
  writeline(sys, resultfile, textline);
  closeresult(sys, names, resultfile);
  endresultstate(partext);
}

}  // namespace zem
