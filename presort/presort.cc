// The subject presort: reorders a group file's articles by subject so that
// the parts of a multi-part posting follow one another.
//
// The scan reads the group file line by line and keeps, per article, its
// number, its key and where its bytes lie in the group file. After the sort
// nothing is written: the pass reads the sorted version where the articles
// lie (see sortedversion.h), and the pass's rewritten copy is the one file
// that takes the group file's place. So the group file stays as it was until
// the pass has read it whole and every result is complete.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/linetype.h"
#include "extract/subject.h"
#include "platform/doscodes.h"
#include "platform/dostext.h"
#include "presort/presort.h"
#include "presort/quicksort.h"
#include "presort/sortedversion.h"
#include "presort/stale.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr int kGroup = kFileIn;  // the group file, read in the scan

// How an article line and a subject line begin.
constexpr std::string_view kArticle1 = "220 ", kArticle2 = "+OK ", kArticle3 = ">>> ";
constexpr std::string_view kSubject = "Subject: ";
// How the lines begin that begin and end a yEnc block, as the pass sees it:
// inside it no line begins an article or is a subject line.
constexpr std::string_view kYbegin = "=ybegin ", kYend = "=yend", kEnd = ".";

// Whether a yEnc block is still under way after `line`.
bool inyencblock(bool inblock, std::string_view line) {
  if (!inblock) return lineclassing::isybeginline(line);
  const int code = lineclassing::yencclass(line);  // the pass's code for it in yEnc data
  return code != codeyend && code != codeendmsg;
}

// Most lines are neither: their first byte tells. A server's response line
// begins an article as it does for the pass; "+OK " and ">>> " only at the
// group file's start or right after a "." line (`afterdot`), so that a
// doctest line inside a body stays in its article.
bool isarticleline(std::string_view line, bool afterdot) {
  if (line.empty() || (line[0] != '2' && line[0] != '+' && line[0] != '>')) return false;
  if (line[0] == '2') return lineclassing::isstartline(line);
  return afterdot && (line.starts_with(kArticle2) || line.starts_with(kArticle3));
}

// The line that ends an article: "." once its trailing blanks are removed.
bool isendline(std::string_view line) { return !line.empty() && line[0] == '.' && lineclassing::trimmedlength(line) == 1; }

bool issubjectline(std::string_view line) { return !line.empty() && line[0] == 'S' && line.starts_with(kSubject); }

// The presort's tables. Whatever way the presort is left, the group file's
// number is closed (dropped: nothing may be trapped on the way out).
struct Presort {
  explicit Presort(Sys& s) : sys(s) {}
  Presort(const Presort&) = delete;
  Presort& operator=(const Presort&) = delete;
  ~Presort() { dropfile(sys, kGroup); }

  Sys& sys;
  std::vector<long> articlenos;    // entry 0 stands for the lines ahead of the first article
  std::vector<std::string_view> sortkeys;
  std::vector<Span> spans;         // by article number; 0: the lines ahead of the first article
  long articlecount = 0;
  // The keys, one after another in article order, and where each article's
  // lies there (none: empty). Only the current article's key can still
  // change, and it is the last one.
  std::string keytext;
  std::vector<std::pair<std::size_t, std::size_t>> keyat;

  void setkey(std::string_view key) {
    auto& at = keyat[static_cast<std::size_t>(articlecount)];
    if (at.second > 0) keytext.resize(at.first);
    at = {keytext.size(), key.size()};
    keytext += key;
  }
  // The tables of keys, once the scan is over.
  void viewkeys() {
    sortkeys.resize(keyat.size());
    for (std::size_t n = 0; n < keyat.size(); ++n)
      sortkeys[n] = std::string_view(keytext).substr(keyat[n].first, keyat[n].second);
  }
};

// Writes a position into the position field, in steps of kPositionStep.
void showposition(Sys& sys, long long value, long long& shown, bool last = false) {
  if (value == shown || (!last && shown >= 0 && value - shown < kPositionStep)) return;
  shown = value;
  printat(sys, kPositionField.row, kPositionField.col, numtext(value));
}

// Whether the article `span` ends without its "." line: its last line
// (trailing blanks aside) is not ".". A failed read tells nothing of it.
bool cutshort(Sys& sys, const Span& span) {
  constexpr long long kTail = 4096;
  const long long from = span.len > kTail ? span.at + span.len - kTail : span.at;
  std::string tail(static_cast<std::size_t>(span.at + span.len - from), '\0');
  std::size_t got = 0;
  if (!peekat(sys, kGroup, from, tail.data(), tail.size(), got) || got != tail.size()) return false;
  std::string_view rest(tail);
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  const std::size_t lf = rest.rfind('\n');
  if (lf == std::string_view::npos && from != span.at) return true;  // a last line longer than the tail
  std::string_view last = lf == std::string_view::npos ? rest : rest.substr(lf + 1);
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  return last != ".";
}

// The sorted version, to be read through a handle of its own on the group
// file; null when that file is no longer the one scanned (the pass finds
// that and says so).
std::unique_ptr<ByteSource> sortedversion(Sys& sys, const std::string& groupname, const Presort& p,
                                          const FileIdentity& scanned) {
  int handle = -1;
  if (!openhandle(sys, groupname, scanned, handle)) return nullptr;
  std::vector<Span> order;
  order.reserve(p.articlenos.size());
  for (long no : p.articlenos) order.push_back(p.spans[static_cast<std::size_t>(no)]);
  return std::make_unique<SortedVersion>(sys.io.fs, handle, order);
}

// Articles of equal keys keep the order they have in the group file, so that
// a presort of a group file that is in order already leaves it as it is.
void keepfileorder(std::vector<long>& articlenos, const std::vector<std::string_view>& sortkeys, long last) {
  for (long first = 1; first <= last;) {
    long end = first + 1;
    while (end <= last && sortkeys[static_cast<std::size_t>(end)] == sortkeys[static_cast<std::size_t>(first)]) ++end;
    if (end - first > 1) std::sort(articlenos.begin() + first, articlenos.begin() + end);
    first = end;
  }
}

}  // namespace

void dlusort(Sys& sys, std::string& groupname, GroupInput& input) {
  enter(sys, "dlusort", false);
  removestale(sys, groupname);
  Presort p(sys);
  if (!openin(sys, kGroup, groupname)) return;
  input.opened = fileidentity(sys, kGroup, input.identity);
  const long long size = filelength(sys, kGroup);
  if (size == 0) {
    closefile(sys, kGroup);
    return;
  }

  printat(sys, kGroupNameField.row, kGroupNameField.col, groupname);
  p.articlenos.assign(1, 0);
  p.keyat.assign(1, {0, 0});
  p.spans.assign(1, Span{});
  printat(sys, kStatusLine.row, kStatusLine.col, "Scanning DLU for Subject: lines...");
  printat(sys, kSizeField.row, kSizeField.col, numtext(size));

  // Scan. A step that fails ends it: a sorted version would lack something.
  std::string_view line;
  std::string key;
  std::string partext;
  bool yenc = false;  // inside a yEnc block
  bool afterdot = true;  // at the group file's start, or right after a "." line
  bool subjected = false;  // the article's first subject line has been read
  long long shown = -1;
  long long readshown = -1;
  long long pos = 0;  // where the next line begins
  bool sound = true;
  while (sound && moretoread(sys, kGroup, sound)) {
    if (!readline(sys, kGroup, line)) {
      sound = false;
      break;
    }
    const long long begun = pos;
    const bool data = yenc;
    yenc = inyencblock(yenc, line);
    const bool article = !data && isarticleline(line, afterdot);
    if (article) subjected = false;
    // An article's key is its first subject line's; a later one is quoted
    // or forwarded text.
    const bool subject = !data && !subjected && issubjectline(line);
    if (subject) subjected = true;
    afterdot = isendline(line);
    // The key: the subject text without one leading "RE: " (in any case);
    // the parser puts it in upper case.
    if (subject) {
      std::string_view text = line.substr(9);
      if (text.size() >= 4 && upcase(text[0]) == 'R' && upcase(text[1]) == 'E' && text.substr(2, 2) == ": ")
        text.remove_prefix(4);
      key.assign(text);
    }
    // A long line comes as its head; the rest is only counted.
    auto linebytes = static_cast<long long>(line.size());
    if (longline(sys, kGroup)) {
      std::string_view piece;
      do {
        sound = readrest(sys, kGroup, piece);
        linebytes += static_cast<long long>(piece.size());
      } while (sound && !piece.empty());
      if (!sound) break;
    }
    pos = fileposition(sys, kGroup);
    readshown = pos > 0 ? blocksbegun(pos) : 128;
    showposition(sys, readshown, shown);
    if (article) {
      p.spans[static_cast<std::size_t>(p.articlecount)].len = begun - p.spans[static_cast<std::size_t>(p.articlecount)].at;
      ++p.articlecount;
      p.articlenos.push_back(p.articlecount);
      p.keyat.emplace_back(0, 0);
      p.spans.push_back(Span{begun, 0, true});
    }
    // The line's bytes are the line and CR LF exactly when two bytes more
    // were read; in the sorted version it always ends so.
    p.spans.back().size += linebytes + 2;
    if (pos - begun != linebytes + 2) p.spans.back().crlf = false;
    if (subject) {
      {
        // No rewritten copy is open: the parser's write of the line it
        // rewrites is only counted. The ordinary trap is armed after it, as
        // the parser's entry would arm it.
        CountedOnly counted(sys);
        subjectline(sys, key, partext);
      }
      p.setkey(key);
    }
    // The lines that follow in the read buffer and neither begin an article
    // nor are a subject line are only counted, as long as the position field
    // would keep its figure.
    // Each takes its bytes and CR LF in the sorted version: one byte more
    // than it has where it ends with a bare LF.
    long long bare = 0;
    const long long until = shown + kPositionStep - 127;
    if ((yenc ? skipto(sys, kGroup, until, {kYend, kEnd}, bare)
              : skipto(sys, kGroup, until, {kArticle1, kArticle2, kArticle3, kSubject, kYbegin, kEnd}, bare)) > 0) {
      afterdot = false;  // none of the lines read past begins with "."
      const long long before = pos;
      pos = fileposition(sys, kGroup);
      Span& span = p.spans.back();
      span.size += pos - before + bare;
      if (bare > 0) span.crlf = false;
      readshown = blocksbegun(pos);
      showposition(sys, readshown, shown);
    }
  }
  p.spans.back().len = pos - p.spans.back().at;
  if (readshown >= 0) showposition(sys, readshown, shown, true);

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(35, ' '));
  printat(sys, kStatusLine.row, kStatusLine.col, "Sorting subjects....");
  p.viewkeys();
  quicksort(sys, p.articlenos, p.sortkeys, 1, p.articlecount);
  keepfileorder(p.articlenos, p.sortkeys, p.articlecount);
  p.sortkeys = {};
  p.keyat = {};
  p.keytext = {};

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(30, ' '));
  printat(sys, kStatusLine.row, kStatusLine.col, "Writing new dlu....");
  printat(sys, kPositionField.row, kPositionField.col, std::string(15, ' '));

  // The lines ahead of the first article, then the articles in sorted order.
  // Without any article there is nothing to reorder, and the pass reads the
  // group file as it is; so it does after a scan that failed.
  if (sound && p.articlecount > 0 && input.opened)
    input.sorted = sortedversion(sys, groupname, p, input.identity);
  // Where the sorted version holds the last article, if it may be cut short.
  if (input.sorted && cutshort(sys, p.spans.back())) {
    const auto last = static_cast<long>(p.articlecount);
    long long at = p.spans[0].size;
    for (long k = 1; k <= p.articlecount && p.articlenos[static_cast<std::size_t>(k)] != last; ++k)
      at += p.spans[static_cast<std::size_t>(p.articlenos[static_cast<std::size_t>(k)])].size;
    input.cutat = at;
    input.cutgroupat = p.spans.back().at;
    input.cutsize = p.spans.back().size;
  }
  closefile(sys, kGroup);

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(30, ' '));
  printat(sys, kSizeField.row, kSizeField.col, std::string(15, ' '));
  printat(sys, kPositionField.row, kPositionField.col, std::string(15, ' '));
}

}  // namespace zem
