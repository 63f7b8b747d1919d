// BASE64 extraction: a Content-Disposition line, or the empty line of a MIME
// part whose held header says BASE64, opens a result file that takes the
// rest of the part; a boundary of the article or its end closes it.
//
// A MIME part whose header names no "Content-Disposition:" line: its
// "content-" lines are held while no result is current, and when the empty
// line that ends the header comes while one of them says BASE64, the part is
// cut out as a Content-Disposition line would cut it out.
#include "extract/base64.h"

#include <array>

#include "core/errortrap.h"
#include "extract/results.h"
#include "extract/state.h"
#include "platform/dostext.h"

namespace zem {
namespace {

// Where `word` (lower case) first stands in `s` in any letter case, or npos.
std::size_t findnocase(std::string_view s, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= s.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && downcase(s[at + i]) == word[i]) ++i;
    if (i == word.size()) return at;
  }
  return std::string_view::npos;
}

// The first held line that begins with `prefix` in any letter case.
const std::string* heldline(const HeldLines& hold, std::string_view prefix) {
  for (int i = 0; i < hold.count; ++i)
    if (startsnocase(hold.line[i], prefix)) return &hold.line[i];
  return nullptr;
}

// The name text of a held line: behind its first double quote, else behind
// its first "name=", else none.
bool nametext(const std::string* line, std::string& text) {
  if (!line) return false;
  std::size_t at = line->find('"');
  if (at != std::string::npos) {
    text = line->substr(at + 1);
    return true;
  }
  at = findnocase(*line, "name=");
  if (at == std::string_view::npos) return false;
  text = line->substr(at + 5);
  return true;
}

}  // namespace

void contentdisposition(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                        std::string& resultname, int& resultfile, int& b64count, int& unkcount,
                        ResultNames& names) {
  enter(sys, "contentdisposition");
  const std::size_t quote = textline.find('"');
  beginnamed(sys, kBase64, quote == std::string_view::npos ? textline : textline.substr(quote + 1), {&textline, 1},
             outdir, partext, resultname, resultfile, b64count, unkcount, names);
}

void base64line(Sys& sys, std::string_view textline, int& resultfile) {
  enter(sys, "base64line");
  writeline(sys, resultfile, unstuffed(sys, textline));
}

void endofpart(Sys& sys, int& resultfile, std::string& partext, ResultNames& names) {
  enter(sys, "endofpart");
  closeresult(sys, names, resultfile);
  endresultstate(partext);
}

void holdline(HeldLines& hold, std::string_view textline) {
  if (hold.count == HeldLines::kMax) hold.count = 0;
  hold.line[hold.count++].assign(textline);
}

bool holdsbase64(const HeldLines& hold) {
  for (int i = 0; i < hold.count; ++i) {
    std::string_view l = hold.line[i];
    if (!startsnocase(l, "content-transfer-encoding:")) continue;
    l.remove_prefix(26);
    while (!l.empty() && (l[0] == ' ' || l[0] == '\t')) l.remove_prefix(1);
    if (startsnocase(l, "base64")) return true;
  }
  return false;
}

void mimepart(Sys& sys, std::string_view textline, HeldLines& hold, std::string& partext, const std::string& outdir,
              std::string& resultname, int& resultfile, int& b64count, int& unkcount, ResultNames& names) {
  enter(sys, "contentdisposition");
  std::string text;
  if (!nametext(heldline(hold, "content-disposition:"), text)) nametext(heldline(hold, "content-type:"), text);
  // The held lines, then the empty line, begin the result file.
  std::array<std::string_view, HeldLines::kMax + 1> lines;
  for (int i = 0; i < hold.count; ++i) lines[i] = hold.line[i];
  lines[hold.count] = textline;
  const std::size_t n = static_cast<std::size_t>(hold.count) + 1;
  beginnamed(sys, kBase64, text, {lines.data(), n}, outdir, partext, resultname, resultfile, b64count, unkcount,
             names);
  emptyhold(hold);
}

}  // namespace zem
