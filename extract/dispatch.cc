// The group-file pass: its loop over the lines of the group file, and what
// it does with each line it reads.
#include "extract/dispatch.h"

#include "core/errortrap.h"
#include "core/sys.h"
#include "core/text.h"
#include "extract/article.h"
#include "extract/base64.h"
#include "extract/linetype.h"
#include "extract/results.h"
#include "extract/subject.h"
#include "extract/uuencode.h"
#include "extract/yenc.h"
#include "screen/fields.h"

namespace zem {
namespace {

// Whether the line is one the hold of MIME header lines has to see: a
// "content-" line of a header block while no result is current, and, while
// lines are held, a boundary line or the empty line.
inline bool holdsees(const PassState& ps, std::string_view line) {
  if (line.empty()) return ps.hold.count != 0;
  if ((line[0] | 0x20) == 'c') return ps.art.header && !resultcurrent(ps.partext, ps.art) && startsnocase(line, "content-");
  if (line[0] == ' ' || line[0] == '\t') return ps.art.foldcode != 0 && ps.art.header && !resultcurrent(ps.partext, ps.art);
  return line[0] == '-' && ps.hold.count != 0 && line.size() >= 2 && line[1] == '-';
}

// A "content-" line, and a folded line that continues it, is held (and
// still copied or dropped as its code says); a boundary line empties the
// hold.
inline void watchhold(PassState& ps) {
  const std::string_view line = ps.textline;
  int held = 0;
  if (!line.empty() && holdsees(ps, line)) {
    if (line[0] == '-')
      emptyhold(ps.hold);
    else if (ps.linecode == codeplain || ps.linecode == codedrop) {
      holdline(ps.hold, line);
      held = ps.linecode;
    }
  }
  ps.art.foldcode = held;
}

// A line copied: the notices held go before it.
inline void passthrough(Sys& sys, std::string_view line, ResultNames& names) {
  if (!names.notices.empty()) putnotices(sys, names);
  passthruline(sys, line);
}

// Whether the line changes the article state beyond what its code does: in
// a header block its empty line and its "content-" lines, any line after a
// held one (which it may continue), boundary lines and lines declaring a
// boundary.
inline bool articlesees(const PassState& ps, std::string_view line) {
  if (ps.art.foldcode != 0) return true;
  if (line.empty()) return ps.art.header;
  const char c = line[0];
  if (c == '-') return ps.art.boundaries != 0 && line.size() >= 2 && line[1] == '-';
  if ((c | 0x20) == 'c') return ps.art.header || (ps.art.inarticle && lineclassing::declaresboundary(line));
  if (c == ' ' || c == '\t') return ps.art.inarticle && lineclassing::declaresboundary(line);
  return false;
}


// An article begins, and no result runs on into it: where it begins, and
// the state then.
void articlebegins(PassState& pass, ResultNames& names, long long at, long long copyat, std::size_t made) {
  pass.articleat = at;
  pass.articlecopy = copyat;
  // An article line changes none of them.
  pass.articlepartext = pass.partext;
  pass.articleannounced = pass.art.announced;
  pass.articleresultname = pass.resultname;
  pass.articleunkcount = pass.unkcount;
  names.made.erase(names.made.begin(), names.made.begin() + static_cast<long>(made));
}

// At `at` in the file read: when that is where the article cut short
// ends (or, reading the group file itself, its end) and a result of the
// article is still open, the article is not cut out. The results made since
// it began go, the copy is cut back to where it began and gets it from the
// group file at the end of the pass (`keepat`), and the state is as it was
// when it began: the articles after it go on as if it were not there.
void whencutshort(Sys& sys, RunState& run, PassState& pass, long long at, bool atend) {
  if (pass.resultfile != kFileResult || !isopen(sys, kFileCopy)) return;
  long long groupat = -1;
  if (pass.cutend < 0 && atend)
    groupat = pass.articleat;
  else if (pass.cutend >= 0 && at == pass.cutend && pass.articleat == pass.cutat)
    groupat = pass.cutgroupat;
  if (groupat < 0) return;
  closebehind(sys, kFileResult, false);
  closefile(sys, kFileResult);
  closebehind(sys, kFileResult, true);
  pass.resultfile = 0;
  ResultNames& names = run.names;
  names.notices.clear();
  names.article.clear();
  for (const std::string& path : names.made) deletefile(sys, path);
  names.made.clear();
  emptyhold(pass.hold);
  pass.art = ArticleState{};  // as after an article's end; nothing of it is still to be written
  pass.partext = pass.articlepartext;
  pass.art.announced = pass.articleannounced;
  pass.resultname = pass.articleresultname;
  pass.unkcount = pass.articleunkcount;
  if (truncatefile(sys, kFileCopy, pass.articlecopy)) pass.keepat = groupat;
}

}  // namespace

void passthruline(Sys& sys, std::string_view textline) {
  enter(sys, "passthruline");
  writeline(sys, kFileCopy, textline);
}

void heldbegin(Sys& sys, RunState& run, PassState& ps, const std::string_view* next) {
  ps.art.begun = false;
  const std::string_view line = ps.art.begin;
  if (next != nullptr && lineclassing::beginsdata(*next)) {
    beginline(sys, line, run.outdir, ps.partext, ps.resultname, ps.resultfile, ps.uucount, ps.unkcount, run.names);
    return;
  }
  // Text, or data of the result that is current.
  if (inuuencode(ps.partext))
    uuencodeline(sys, line, ps.resultfile);
  else if (inbase64(ps.partext, ps.art))
    base64line(sys, line, ps.resultfile);
  else
    passthrough(sys, line, run.names);
}

void dispatchline(Sys& sys, RunState& run, PassState& ps) {
  if (!ps.art.rewritten.empty()) rewrittensubject(sys, ps.art, ps.textline);
  if (ps.art.begun) heldbegin(sys, run, ps, &ps.textline);
  // A boundary of the article ends the BASE64 result that is current, and
  // the line is then handled with none current.
  // So does a signature after the data of a UUENCODE or BASE64 part that
  // has no end line of its own: the signature is text of the article.
  if (inbase64(ps.partext, ps.art) && lineclassing::isboundary(ps.textline, ps.art))
    endofpart(sys, ps.resultfile, ps.partext, run.names);
  else if ((inuuencode(ps.partext) || inbase64(ps.partext, ps.art)) && lineclassing::issignature(ps.textline))
    endofpart(sys, ps.resultfile, ps.partext, run.names);
  linetype(sys, ps.textline, ps.partext, ps.art, ps.linecode);
  const std::string& outdir = run.outdir;
  ResultNames& names = run.names;
  watchhold(ps);
  switch (ps.linecode) {
    case codeplain:
      if (ps.textline.empty() && ps.hold.count != 0 && !resultcurrent(ps.partext, ps.art) && holdsbase64(ps.hold))
        mimepart(sys, ps.textline, ps.hold, ps.partext, outdir, ps.resultname, ps.resultfile, ps.b64count,
                 ps.unkcount, names);
      else
        passthrough(sys, ps.textline, names);
      // The header block ends here, and with it what it held.
      if (ps.textline.empty()) emptyhold(ps.hold);
      break;
    case codesubject: {
      passthrough(sys, ps.textline, names);
      std::string subject(ps.textline);  // subjectline rewrites it in place
      subjectline(sys, subject, ps.partext, false);
      ps.art.announced = partknown(ps.partext);
      if (!ps.partext.empty()) ps.art.rewritten = std::move(subject);
      names.subjectcount = partknown(ps.partext) ? subjectset(ps.textline, names.subjectkey) : 0;
      if (names.subjectcount == 0) names.subjectkey.clear();
      break;
    }
    case codebegin:
      emptyhold(ps.hold);
      // Held until the next line shows encoded data; the head of a long
      // line cannot be held, and begins its result at once.
      if (longline(sys, kFileIn)) {
        beginline(sys, ps.textline, outdir, ps.partext, ps.resultname, ps.resultfile, ps.uucount, ps.unkcount,
                  names);
      } else {
        ps.art.begin.assign(ps.textline);
        ps.art.begun = true;
      }
      break;
    case codeuudata:
      uuencodeline(sys, ps.textline, ps.resultfile);
      break;
    case codeend:
      endline(sys, ps.resultfile, ps.partext, names);
      break;
    case codedisposition:
      emptyhold(ps.hold);
      contentdisposition(sys, ps.textline, ps.partext, outdir, ps.resultname, ps.resultfile, ps.b64count,
                         ps.unkcount, names);
      break;
    case codeb64data:
      base64line(sys, ps.textline, ps.resultfile);
      break;
    case codeybegin:
      emptyhold(ps.hold);
      ybeginline(sys, ps.textline, outdir, ps.partext, ps.resultname, ps.resultfile, ps.ycount, ps.unkcount,
                 names);
      break;
    case codeydata:
      yencline(sys, ps.textline, ps.resultfile);
      break;
    case codeystuffed:
      yencline(sys, ps.textline.substr(1), ps.resultfile);
      break;
    case codeyend:
      yendline(sys, ps.textline, ps.resultfile, ps.partext, names);
      break;
    case codeendmsg:
      emptyhold(ps.hold);
      names.article.clear();
      names.subjectcount = 0;
      names.subjectkey.clear();
      endofmessage(sys, ps.resultfile, ps.partext, names);
      break;
    case codenewmsg:
      emptyhold(ps.hold);
      names.article.clear();
      names.subjectcount = 0;
      names.subjectkey.clear();
      putnotices(sys, names);
      newmessage(sys, ps.textline, ps.msgcount);
      break;
    case codecontinue:
      emptyhold(ps.hold);
      opencontinuefile(sys, ps.textline, ps.partext, outdir, ps.resultname, ps.resultfile, ps.uucount,
                       ps.b64count, ps.unkcount, names);
      break;
    default:  // codedrop and anything else: the line is left out
      break;
  }
  articleline(ps.art, ps.textline, ps.linecode);
  // A result begun, or ended, or the article's end: the part number is gone.
  if (ps.art.announced && !partknown(ps.partext)) ps.art.announced = false;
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
    case codeydata:
      to = ps.resultfile;
      break;
    default:
      return 0;
  }
  const long long moved = movelines(
      sys, file, to, until,
      [&](std::string_view line) {
        // Most lines begin with a byte that no test of a line looks at: with
        // nothing held they go where the line before went, text (while no
        // part number asks for the continuation test) or data of the result.
        // ("S" is looked at only while the article has no subject yet.)
        if (ps.art.foldcode == 0 && !line.empty() && !lineclassing::kMarks[static_cast<unsigned char>(line[0])] &&
            (line[0] != 'S' || ps.art.subject) && (code != codeplain || ps.partext.empty()))
          return true;
        // While no result is current, the hold may have to see the line;
        // a line for a result that begins "." loses one on its way there.
        if (code == codeplain ? holdsees(ps, line) : !line.empty() && line[0] == '.') return false;
        if (code != codeplain && lineclassing::issignature(line)) return false;
        if (articlesees(ps, line)) return false;
        ps.linecode = lineclass(line, ps.partext, ps.art);
        return ps.linecode == code;
      },
      ps.textline);
  // The lines' own code again; the procedure entered last, and the file
  // the last step worked on, are still those of the line before the run.
  ps.linecode = code;
  return moved;
}

void endoflines(Sys& sys, RunState& run, PassState& pass) {
  // No line follows at the end of the group file.
  if (!pass.art.rewritten.empty()) rewrittensubject(sys, pass.art, {});
  if (pass.art.begun) heldbegin(sys, run, pass, nullptr);
}

LinesRead passlines(Sys& sys, int file, RunState& run, PassState& pass, long long step, bool show) {
  LinesRead read;
  bool failed = false;
  long long shown = -step;
  // The field moves on once the rounded position has moved on by `step`.
  auto showposition = [&] {
    const long long position = blocksbegun(fileposition(sys, file));
    if (position < shown + step) return;
    shown = position;
    if (show) printat(sys, kPositionField.row, kPositionField.col, numtext(shown));
  };
  long long at = 0;
  while (!atend(sys, file)) {
    // Where the line begins, in the file and in the copy.
    long long copyat = 0;
    filepos(sys, file, at);
    filepos(sys, kFileCopy, copyat);
    whencutshort(sys, run, pass, at, false);
    const bool open = pass.resultfile != 0;
    const std::size_t made = run.names.made.size();
    if (!readline(sys, file, pass.textline)) {
      failed = true;
      break;
    }
    ++read.lines;
    showposition();
    // The rewritten subject line still owed belongs ahead of the line, and
    // to the article before it when the line begins one.
    if (!pass.art.rewritten.empty() || pass.art.begun) {
      if (!pass.art.rewritten.empty()) rewrittensubject(sys, pass.art, pass.textline);
      if (pass.art.begun) heldbegin(sys, run, pass, &pass.textline);
      filepos(sys, kFileCopy, copyat);
    }
    dispatchline(sys, run, pass);
    if (!open && (pass.linecode == codenewmsg || at == pass.cutat)) articlebegins(pass, run.names, at, copyat, made);
    if (step <= 0) continue;
    // A run ends with the line after which the rounded position is due to be
    // shown (the raw position is then at most 127 bytes short of it); the
    // lines of a run write nothing on the screen, so showing it after the run
    // keeps every screen write where reading line by line puts it. A run
    // also ends where an article that may be cut short ends.
    long long until = shown + step - 127;
    if (pass.cutend > at && pass.cutend < until) until = pass.cutend;
    if (const long long moved = dispatchrun(sys, file, pass, until)) {
      read.lines += moved;
      showposition();
    }
  }
  endoflines(sys, run, pass);
  // A failed end-of-file test ends the loop like the end itself: only a file
  // that is really at its end has been read whole.
  read.whole = !failed && atrealend(sys, file);
  if (read.whole) {
    filepos(sys, file, at);
    whencutshort(sys, run, pass, at, true);
  }
  return read;
}

}  // namespace zem
