// The extraction's state, held in `partext`: which result is current, or
// which part number the subject announced. The classifier reads it; the
// subject parser and the procedures that begin and end results change it.
//
// | partext                 | state                      | set by                           | lines go     |
// |-------------------------|----------------------------|----------------------------------|--------------|
// | empty                   | idle: no result, no part   | group file's start, subjectline, | copy or drop |
// |                         |                            | endline, endofmessage            |              |
// | two digits ("01")       | part known, no result yet  | subjectline (count of 2 or more) | copy or drop;|
// |                         | (art.announced)            |                                  | continuation |
// | "uue"                   | in UUENCODE data (single)  | beginline from idle              | result (4)   |
// | "u" + part ("u01")      | in UUENCODE data (part)    | beginline or opencontinuefile    | result (4)   |
// |                         |                            | from part known                  |              |
// | "64"                    | in BASE64 data (single)    | contentdisposition (or a held    | result (7);  |
// |                         |                            | MIME part) from idle             | "---" lines: |
// |                         |                            |                                  | continuation |
// | "6" + part ("601")      | in BASE64 data (part)      | contentdisposition or            | result (7)   |
// |                         |                            | opencontinuefile from part known |              |
// | "u64"                   | in UUENCODE data, after    | beginline or opencontinuefile    | result (4)   |
// |                         | "64" in the same article   | from "64"                        |              |
// | "664"                   | in BASE64 data, a second   | contentdisposition or            | result (7)   |
// |                         | one in the same article    | opencontinuefile from "64"       |              |
// | "u"/"6" + any other     | a result begun while       | beginline ("u" + old),           | result       |
// | ("uuue", "6uue")        | another was current        | contentdisposition ("6" + old)   |              |
// | "yen"                   | in yEnc data (single)      | ybeginline without part= (or     | result (13,  |
// |                         |                            | part 1 of total 1), any state    | 14); "." and |
// | "y" + part ("y07")      | in yEnc data (part)        | ybeginline with part=, any state | "=yend" only |
//
// A subject line empties `partext` also while a result file is open: the
// file stays open, but no further line goes into it. In yEnc data no line
// is a subject line: it ends only at "=yend" or the article's end.
//
// A part number 60 to 69 begins with "6" as a BASE64 result does, and part
// number 64 reads as the single BASE64 result "64": a two-digit `partext` is
// a result only when it is "64" and the article state does not say that a
// subject announced it.
#pragma once

#include <string>
#include <string_view>

#include "core/kinds.h"
#include "platform/dostext.h"

namespace zem {

// A result of `kind` is current: lines go into it.
inline bool inkind(std::string_view partext, KindIndex kind) {
  return partext.size() >= 2 && partext[0] == kKinds[kind].letter;
}

// A UUENCODE result is current: lines go into it (code 4).
inline bool inuuencode(std::string_view partext) { return inkind(partext, kUuencode); }

// A yEnc result is current: lines go into it (codes 13 to 15).
inline bool inyenc(std::string_view partext) { return inkind(partext, kYenc); }

// The subject announced a part number, and no result was opened for it.
inline bool partknown(std::string_view partext) {
  return partext.size() == 2 && isdigit(partext[0]) && isdigit(partext[1]);
}

// The single BASE64 result "64" is current (not part number 64).
inline bool insingle64(std::string_view partext, const ArticleState& art) {
  return partext == kKinds[kBase64].single && !art.announced;
}

// A BASE64 result is current: lines go into it (code 7). Every other
// result state is three characters or more.
inline bool inbase64(std::string_view partext, const ArticleState& art) {
  return partext.size() >= 3 ? partext[0] == kKinds[kBase64].letter : insingle64(partext, art);
}

inline bool resultcurrent(std::string_view partext, const ArticleState& art) {
  return partext.size() >= 3 ? kindofletter(partext[0]) != nullptr : insingle64(partext, art);
}

// A continuation part can begin with the next encoded line: a part number is
// known and no result opened for it, or the single BASE64 result "64" is
// current (its lines beginning "---").
inline bool continuable(std::string_view partext) { return partext.size() == 2; }

// The result is one numbered part of a multi-part post ("u01", "602"): a
// later post of the same part takes its place. "u64" and "664" are the
// second results of one article, which the fix-ups pair with its "64"; a
// kind without a fix-up has no second result, and its "64" is part 64
// ("y64").
inline bool numberedpart(std::string_view partext) {
  const ResultKind* kind = partext.size() == 3 ? kindofletter(partext[0]) : nullptr;
  return kind != nullptr && partknown(partext.substr(1)) &&
         (partext.substr(1) != kKinds[kBase64].single || kind->fixer.empty());
}

// A result of `kind` is begun: from idle it is the single result ("uue",
// "64"); from any other state the kind's letter goes in front of the state
// ("u01", "664", "uuue").
inline void beginresultstate(std::string& partext, KindIndex kind) {
  if (partext.empty())
    partext = kKinds[kind].single;
  else
    partext.insert(0, 1, kKinds[kind].letter);
}

// The result ends, or the article, or a subject line comes: back to idle.
inline void endresultstate(std::string& partext) { partext.clear(); }

// The subject announced part `part` (two digits): part known.
inline void partstate(std::string& partext, std::string_view part) { partext.assign(part); }

}  // namespace zem
