// Where the pass stands in the article it reads: its header blocks, the MIME
// boundaries it declared, its subject; and the lines that begin and end it.
#include "extract/article.h"

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/linetype.h"
#include "extract/results.h"
#include "extract/state.h"
#include "platform/dostext.h"
#include "screen/fields.h"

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

void newmessage(Sys& sys, std::string_view textline, int& msgcount) {
  enter(sys, "newmessage");
  ++msgcount;
  printat(sys, kMessageField.row, kMessageField.col, numtext(msgcount));
  writeline(sys, kFileCopy, textline);
}

void endofmessage(Sys& sys, int& resultfile, std::string& partext, ResultNames& names) {
  enter(sys, "endofmessage");
  closeresult(sys, names, resultfile);
  putnotices(sys, names);
  // The line as read is not copied: whatever followed its period is dropped.
  writeline(sys, kFileCopy, ".");
  endresultstate(partext);
}

}  // namespace zem
