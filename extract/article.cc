// Where the pass stands in the article it reads: its header blocks, the MIME
// boundaries it declared, its subject, and the rewritten subject line still
// owed to the rewritten group file.
#include "core/errortrap.h"
#include "extract/extract.h"
#include "extract/lineclass.h"
#include "extract/results.h"
#include "extract/state.h"
#include "platform/dostext.h"

namespace zem {

void declareboundary(ArticleState& art, std::string_view textline) {
  constexpr std::string_view word = "boundary=";
  for (std::size_t at = 0; at + word.size() <= textline.size(); ++at) {
    if (!startsnocase(textline.substr(at), word)) continue;
    std::string_view rest = textline.substr(at + word.size());
    std::string_view b;
    if (!rest.empty() && rest[0] == '"') {
      rest.remove_prefix(1);
      b = rest.substr(0, rest.find('"'));
    } else {
      b = rest.substr(0, rest.find_first_of("; \t"));
    }
    if (b.empty()) continue;
    const int n = art.boundaries < ArticleState::kMaxBoundaries ? art.boundaries : ArticleState::kMaxBoundaries;
    bool known = false;
    for (int k = 0; k < n && !known; ++k) known = art.boundary[static_cast<std::size_t>(k)] == b;
    // Past the table's size the oldest gives way.
    if (!known) art.boundary[static_cast<std::size_t>(art.boundaries++ % ArticleState::kMaxBoundaries)].assign(b);
  }
}

void articleline(ArticleState& art, std::string_view textline, int linecode) {
  using namespace lineclassing;
  switch (linecode) {
    case codenewmsg:
      art.inarticle = true;
      art.header = true;
      art.subject = false;
      art.boundaries = 0;
      return;
    case codeendmsg:
      art.inarticle = false;
      art.header = false;
      art.subject = false;
      art.boundaries = 0;
      return;
    case codesubject:
      art.subject = true;
      break;
    default:
      break;
  }
  if (textline.empty()) {
    art.header = false;
    return;
  }
  // A boundary line begins a part's header; the closing one ("--B--") ends
  // the parts.
  if (textline[0] == '-')
    if (const std::size_t b = boundaryat(textline, art)) art.header = !startswith(textline.substr(2 + b), "--");
  if (art.inarticle && declaresboundary(textline)) declareboundary(art, textline);
}

void rewrittensubject(Sys& sys, ArticleState& art, std::string_view next) {
  enter(sys, "subjectline");
  if (next != art.rewritten) writeline(sys, kFileCopy, art.rewritten);
  art.rewritten.clear();
}

void endoflines(Sys& sys, RunState& run, PassState& pass) {
  // No line follows at the end of the group file.
  if (!pass.art.rewritten.empty()) rewrittensubject(sys, pass.art, {});
  if (pass.art.begun) heldbegin(sys, run, pass, nullptr);
}

void endofpart(Sys& sys, int& resultfile, std::string& partext, ResultNames& names) {
  enter(sys, "endofpart");
  closeresult(sys, names, resultfile);
  endresultstate(partext);
}

}  // namespace zem
