// The extraction engine: what the group-file pass does with each line.
// Every procedure takes the platform and error state (Sys) and then the
// shared variables it reads and changes, in place.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"
#include "extract/linecodes.h"

namespace zem {

// The line-type code of `textline` in the state `partext`, within the
// article `art`.
void linetype(Sys& sys, std::string_view textline, const std::string& partext, const ArticleState& art,
              int& linecode);

// Upper-cases the subject, finds a part designation, leaves the part number
// in `partext` and, when a count of 2 or more is found, writes the rewritten
// subject into the rewritten group file (with `write`; else the caller
// does, `textline` holding it).
void subjectline(Sys& sys, std::string& textline, std::string& partext, bool write = true);
// The set that the subject line `line` announces: the count its part
// designation gives (0 when none gives 2 or more), and in `key` the subject's
// key as the presort sorts by, without the designation, the same for every
// part of the post ("PIC.JPG ()" for 'Subject: pic.jpg (2/5)').
// A key is cut to its first kMaxSetKey bytes.
inline constexpr std::size_t kMaxSetKey = 400;
int subjectset(std::string_view line, std::string& key);

// The rewritten subject line still owed to the rewritten group file, ahead
// of the line `next`: written unless `next` is that very text, which an
// earlier run wrote. At the end of the group file (endoflines) it is written.
void rewrittensubject(Sys& sys, ArticleState& art, std::string_view next);
void endoflines(Sys& sys, RunState& run, PassState& pass);
// The begin line held, once the line `next` (none: the end of the group
// file) is known: it begins its UUENCODE result when `next` is encoded
// data ("`", "end" or a UUENCODE line); otherwise it is text, or data of
// the result that is current.
void heldbegin(Sys& sys, RunState& run, PassState& pass, const std::string_view* next);

// The article state after the line `textline` of code `linecode` has been
// handed on: a start line opens the article and its header, "." ends it, the
// first subject line is its subject, an empty line ends a header block, a
// boundary line begins a part's header, and a line holding "boundary="
// declares a boundary.
void articleline(ArticleState& art, std::string_view textline, int linecode);
// The boundary a line holding "boundary=" declares: the text between the
// double quotes behind it, else up to the next ";", blank, tab or the end.
void declareboundary(ArticleState& art, std::string_view textline);
// A boundary line of the article ends the BASE64 result that is current.
void endofpart(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);

// The procedures that begin a result take `names`, what the run knows of
// the names its results took (samename, in extract/results.h).
void beginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
               std::string& resultname, int& resultfile, int& uucount, int& unkcount, ResultNames& names);
void uuencodeline(Sys& sys, std::string_view textline, int& resultfile);
void endline(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);

void contentdisposition(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                        std::string& resultname, int& resultfile, int& b64count, int& unkcount,
                        ResultNames& names);
void base64line(Sys& sys, std::string_view textline, int& resultfile);

// yEnc: the "=ybegin" line begins a result named from its name= (part=N
// makes it part N, extension "y" + two digits, but for part 1 of total 1;
// otherwise "yen"); data lines go into it as read (a dot-stuffed line
// without its first dot, which the pass takes off); "=yend" goes in and
// closes it.
void ybeginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
                std::string& resultname, int& resultfile, int& ycount, int& unkcount, ResultNames& names);
void yencline(Sys& sys, std::string_view textline, int& resultfile);
void yendline(Sys& sys, std::string_view textline, int& resultfile, std::string& partext, ResultNames& names);
void endofmessage(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);
void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount,
                      ResultNames& names);

// The MIME part header lines held while no result is current (every line
// beginning "content-" in any letter case; at most 64, a 65th empties the
// hold first), and whether one of them is a "content-transfer-encoding:"
// line whose value begins "base64". The pass empties the hold at a boundary
// line ("--"), at every begin, Content-Disposition, end-of-article,
// start-of-article and continuation line, and when a part is cut out.
void holdline(HeldLines& hold, std::string_view textline);
inline void emptyhold(HeldLines& hold) { hold.count = 0; }
bool holdsbase64(const HeldLines& hold);
// The empty line that ends the header of a MIME part whose held lines say
// BASE64: cut out as contentdisposition cuts out a part (and under its
// name), named from the held "content-disposition:" line or else the
// "content-type:" line; the result file begins with the held lines and the
// empty line, and the notice takes the empty line's place.
void mimepart(Sys& sys, std::string_view textline, HeldLines& hold, std::string& partext, const std::string& outdir,
              std::string& resultname, int& resultfile, int& b64count, int& unkcount, ResultNames& names);

// The base name (0 to 8 characters) of an attachment's name text.
std::string getname(Sys& sys, const std::string& nametext);

void passthruline(Sys& sys, std::string_view textline);
void newmessage(Sys& sys, std::string_view textline, int& msgcount);

// What the group-file pass does with the line in `pass.textline`: classify it
// (`pass.linecode`) and hand it to the procedure for its code; a line to drop
// goes nowhere. Results go to `run.outdir`.
void dispatchline(Sys& sys, RunState& run, PassState& pass);
// After dispatchline: when the line went unchanged into the rewritten copy
// or a result file, the lines that follow in the group file (`file`) and go
// the same way are classified one by one as dispatchline would, and moved
// there in one piece, until the read position has reached `until`. What the
// line-by-line procedures would leave behind stays the same: the pass state,
// the procedure name, every byte written. The number of lines moved.
long long dispatchrun(Sys& sys, int file, PassState& pass, long long until);

// The pass's reading of the group file `file`, from where it stands to its
// end: each line read into `pass.textline` and handed on by dispatchline, and
// the lines after it that go the same way moved on with it by dispatchrun.
// The read position (in blocks begun) goes into the position field whenever
// it has moved on by `step` since it was last shown, and a run ends where
// the next showing is due; with `step` 0 every line is shown and handed on by
// itself. Without `show` the field is left alone (the runs end as with it).
struct LinesRead {
  long long lines = 0;
  bool whole = false;  // the file was read to its real end
};
LinesRead passlines(Sys& sys, int file, RunState& run, PassState& pass, long long step, bool show = true);

}  // namespace zem
