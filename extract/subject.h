// The subject line: its part designation, the set it announces, and the
// rewritten subject line owed to the rewritten group file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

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
// earlier run wrote.
void rewrittensubject(Sys& sys, ArticleState& art, std::string_view next);

}  // namespace zem
