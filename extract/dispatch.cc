// What the group-file pass does with each line it reads.
#include "extract/extract.h"
#include "extract/lineclass.h"

namespace zem {

void dispatchline(Sys& sys, const std::string& outdir, PassState& ps) {
  linetype(sys, ps.textline, ps.partext, ps.linecode);
  switch (ps.linecode) {
    case codeplain:
      passthruline(sys, ps.textline);
      break;
    case codesubject: {
      passthruline(sys, ps.textline);
      std::string subject(ps.textline);  // subjectline rewrites it in place
      subjectline(sys, subject, ps.partext);
      break;
    }
    case codebegin:
      beginline(sys, ps.textline, outdir, ps.partext, ps.resultname, ps.resultfile, ps.uucount, ps.unkcount);
      break;
    case codeuudata:
      uuencodeline(sys, ps.textline, ps.resultfile);
      break;
    case codeend:
      endline(sys, ps.resultfile, ps.partext);
      break;
    case codedisposition:
      contentdisposition(sys, ps.textline, ps.partext, outdir, ps.resultname, ps.resultfile, ps.b64count,
                         ps.unkcount);
      break;
    case codeb64data:
      base64line(sys, ps.textline, ps.resultfile);
      break;
    case codeendmsg:
      endofmessage(sys, ps.resultfile, ps.partext);
      break;
    case codenewmsg:
      newmessage(sys, ps.textline, ps.msgcount);
      break;
    case codecontinue:
      opencontinuefile(sys, ps.textline, ps.partext, outdir, ps.resultname, ps.resultfile, ps.uucount,
                       ps.b64count, ps.unkcount);
      break;
    default:  // codedrop and anything else: the line is left out
      break;
  }
}

long long dispatchrun(Sys& sys, int file, PassState& ps, long long until) {
  const int code = ps.linecode;
  int to = 0;
  switch (code) {
    case codeplain:
      to = kFileCopy;
      break;
    case codeuudata:
    case codeb64data:
      to = ps.resultfile;
      break;
    default:
      return 0;
  }
  const long long moved = sys.files.movelines(
      file, to, until,
      [&](std::string_view line) {
        ps.linecode = lineclass(line, ps.partext);
        return ps.linecode == code;
      },
      ps.textline);
  // The lines' own code again; the procedure entered last, and the file
  // the last step worked on, are still those of the line before the run.
  ps.linecode = code;
  return moved;
}

}  // namespace zem
