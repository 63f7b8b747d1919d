// The group-file pass's loop over the lines of the group file.
#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "extract/results.h"
#include "screen/fields.h"

namespace zem {

namespace {

// An article begins, and no result runs on into it: where it begins, and
// the state then.
void articlebegins(PassState& pass, ResultNames& names, long long at, long long copyat, std::size_t made) {
  pass.articleat = at;
  pass.articlecopy = copyat;
  // An article line changes none of them.
  pass.articlepartext = pass.partext;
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
  if (pass.resultfile != kFileResult || !sys.files.isopen(kFileCopy)) return;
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
  pass.resultname = pass.articleresultname;
  pass.unkcount = pass.articleunkcount;
  if (truncatefile(sys, kFileCopy, pass.articlecopy)) pass.keepat = groupat;
}

}  // namespace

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
    sys.files.position(file, at);
    sys.files.position(kFileCopy, copyat);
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
      sys.files.position(kFileCopy, copyat);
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
    sys.files.position(file, at);
    whencutshort(sys, run, pass, at, true);
  }
  return read;
}

}  // namespace zem
