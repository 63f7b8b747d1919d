// The journal: what the run is about to do to files that others rely on,
// written down before it does it, so that the next run can finish or undo
// what a run cut short (killed, power lost) left half done.
//
// "zemplaro.jnl" in the output directory, a text file: a first line that
// names the working directory, then one line per step, "kind<TAB>entry
// <TAB>field..." (fields escaped: no TAB, CR, LF or control byte in them).
// Paths in it are absolute host paths. Entries, each with a number:
//   P n group dev ino size sec nsec copy   a pass begins: the group file
//                                          as it was read, and its copy
//   R n path                               a result is created new
//   S n scratch final                      a result that is to replace a
//                                          file is written under a scratch
//                                          name and takes its place at the
//                                          commit
//   C n dev ino                            results flushed: the copy (this
//                                          file) is to replace the group file
//   J n scratch joined                     a join writes its joined file
//   K n scratch dev ino joined part...     it is flushed: it takes its name,
//                                          then the parts go
//   F n from to room                       a fix-up moves `from` to `to`
//                                          once X.64 (`room`) made room
//   D n                                    the entry's results are to be
//                                          decoded (option -decode)
//   W n path...                            results an earlier run left to
//                                          decode
//   Y n path                               the decode step has decoded (or
//                                          checked and logged) a result
//   E n                                    the entry's work is complete
//
// At start-up an earlier run's journal is read: a pass whose copy replaced
// the group file is finished (its results under their names), one whose
// group file is as it was read is undone (its results go: the group file
// still holds them all), one whose group file another program changed is
// left as it is; a join that had its joined file flushed is finished (its
// parts go), one that had not is undone (the scratch goes, the parts stay);
// a fix-up whose X.64 had made room is completed. Nothing that holds the
// only copy of data is removed. With -decode, the results such a run had
// still to decode (of its finished passes and joins, less those the journal
// says were decoded) are this run's to decode, and its journal lists them
// until it has; a decoded file the run left half written goes. A journal that is not this working
// directory's, or not whole, is not obeyed: it is logged.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys.h"

namespace zem {

inline constexpr std::string_view kJournalName = "zemplaro.jnl";

// Start-up, once the output directory is known (`outdir` as read, with its
// final "\"): recovers from an earlier run's journal and removes it, and the
// listings an earlier run left in the output directory. The journal is then
// this run's to keep; `decode`: the run decodes its results.
void recoverjournal(Sys& sys, const std::string& outdir, bool decode = false);

// The number of a new entry.
inline long long journalentry(Sys& sys) { return ++sys.journal.last; }

// Writes one line of the journal, creating it at the first. False when no
// journal is kept or it cannot be written (logged once; the run goes on
// without it).
bool journalnote(Sys& sys, char kind, long long entry, std::initializer_list<std::string_view> fields);
// The same with more fields after them (the parts of a join).
bool journalnote(Sys& sys, char kind, long long entry, std::initializer_list<std::string_view> fields,
                 const std::vector<std::string>& more);

// The absolute host path of a DOS name, as the journal keeps it.
std::string journalpath(Sys& sys, std::string_view dosname);

// The run's end: every entry is complete and the journal goes.
void endjournal(Sys& sys);

}  // namespace zem
