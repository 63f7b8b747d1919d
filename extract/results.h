// Beginning a result: the one procedure that names, counts, shows and opens a
// result file and puts the notice in its place, the rule by which a name
// gives way to a file that is there already, the sets of numbered parts, and
// the continuation part that begins with its first encoded line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/errortrap.h"
#include "core/kinds.h"
#include "core/runstate.h"
#include "core/sys.h"
#include "extract/names.h"

namespace zem {

// A line as it goes into a result file: a server sends a line that begins
// with "." with one more "." in front, which the result does not keep. The
// head of a long line read from the group file is written as it was read,
// since only that view writes the whole line (the "." stays in front).
inline std::string_view unstuffed(Sys& sys, std::string_view line) {
  if (line.size() < 2 || line[0] != '.' || line[1] != '.' || longline(sys, kFileIn)) return line;
  return line.substr(1);
}

// Closes the result file still open, if any; its notice stays held.
void closeresult(Sys& sys, ResultNames& names, int& resultfile);

// Puts the notices held into the rewritten group file, before anything else
// goes there. When every result they stand for is closed and holds the
// bytes of the file it gave way to, those results are removed and the
// notices name the files they gave way to; otherwise each names its result.
void putnotices(Sys& sys, ResultNames& names);
// The results of a pass that are to replace a file of their name, written
// under scratch names meanwhile: put in place (false when one could not be;
// the rest stay pending), or removed (the files of their names stay).
bool placeresults(Sys& sys, ResultNames& names);
void dropresults(Sys& sys, ResultNames& names);

// Begins a result of `kind` under `resultname`
// ("UNK_" + the next number when it is empty): the kind goes into `partext`,
// `count` goes up and is shown in the kind's field with the result file's
// name, the name gives way where samename says so, the file is opened as
// the result file and `lines` are written into it. The notice that takes
// the attachment's place in the rewritten group file is held (putnotices).
// A result that gave way to a file there already is compared with it while
// it is written.
void beginresult(Sys& sys, KindIndex kind, std::span<const std::string_view> lines, const std::string& outdir,
                 std::string& partext, std::string& resultname, int& resultfile, int& count, int& unkcount,
                 ResultNames& names);

// The result still open is closed, and one of `kind` begun under the base
// name that getname gives `nametext` (beginresult): the begin line, the
// Content-Disposition line, the yEnc begin line or a MIME part's held
// header begin a result so.
void beginnamed(Sys& sys, KindIndex kind, std::string_view nametext, std::span<const std::string_view> lines,
                const std::string& outdir, std::string& partext, std::string& resultname, int& resultfile,
                int& count, int& unkcount, ResultNames& names);

// The base name the result `resultname` + "." + `partext` really takes. A
// result never opens one of the run's own files, and one that is not a
// numbered part never opens a file this run created or one that is there
// already: its base name X becomes the first of X~1, X~2, ... (X cut so that
// the base name keeps to 8 characters) that is none of these. Later results
// of the same article whose base name is X take the same new name. `real`
// receives the real host path of the file named.
void samename(Sys& sys, const std::string& outdir, const std::string& partext, std::string& resultname,
              ResultNames& names, std::string& real);

// The key of a set that is the file a yEnc begin line names, in place of
// its subject's: "=YBEGIN SIZE=<size> NAME=<name>".
inline constexpr std::string_view kFileKey = "=YBEGIN ";

// The sets of numbered parts that the subjects announce, kept in the set
// index of the output directory (core/setindex.h), read at its first need.
// A numbered part of base name `base` and kind `letter` has been opened:
// its set is recorded with the current article's subject.
void recordpart(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter);
// Writes the index when a part recorded a set since it was last written:
// once a group file's results are written, before the group file gives
// way, so that the index is written once per group file and not once per set.
void savesets(Sys& sys, const std::string& outdir, ResultNames& names);
// The recorded set that the current article's subject belongs to, or none.
const SetEntry* subjectsset(Sys& sys, const std::string& outdir, ResultNames& names);
// Whether the set index records the parts of base name `base` and kind
// `letter` as a set other than the current article's subject's (another key
// or count).
bool anotherset(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter);

// A later part of a multi-part post has no begin line or header of its own:
// its first encoded line `textline` opens the next numbered part file, under
// the base name and kind of the set its subject belongs to when the set
// index knows it (its first part may have come in an earlier download),
// else under the name of the result before it.
void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount,
                      ResultNames& names);

// Remembers the DOS file `name` as one of the run's own files.
void ownfile(Sys& sys, ResultNames& names, std::string_view name);

}  // namespace zem
