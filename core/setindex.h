// The set index "zemplaro.set" in the output directory: the sets of numbered
// parts whose subject gave a count, so that a set that arrives over several
// downloads is joined only once all its parts are there, and a later part
// without a name of its own finds the set it belongs to.
//
// One line per set, four fields separated by a tab: the kind's letter, the
// count, the base name of the part files, and the subject's key without the
// part designation (upper case, one leading "RE: " removed, as the presort
// sorts by). A control byte, a "%" or DEL in a name or key is written as "%"
// and two hex digits. Lines beginning "#" are notes; any line that does not
// read as a set is passed over, so a damaged index loses only its damaged
// lines, and a missing one is empty.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"
#include "core/sys.h"

namespace zem {

inline constexpr std::string_view kSetIndexName = "zemplaro.set";

// The set of base name `base` and kind `letter`, or none.
SetEntry* findset(SetIndex& index, std::string_view base, char letter);
// The set that the later parts of a subject of key `key` and count `count`
// belong to (the one recorded last), or none.
const SetEntry* findkey(const SetIndex& index, std::string_view key, int count);
// Records a set (or updates the one of its base name and kind); whether the
// index changed.
bool recordset(SetIndex& index, const SetEntry& set);
// Removes the set of base name `base` and kind `letter`; whether it was there.
bool forgetset(SetIndex& index, std::string_view base, char letter);

// The index's text, and the sets read from one.
std::string settext(const SetIndex& index);
void parsesets(std::string_view text, SetIndex& index);

// Reads the index `path` (a DOS name) into `index`: a missing file gives
// an empty index without a failure. A file that cannot be read whole is
// logged, and what was read of it stands.
void readsets(Sys& sys, const std::string& path, SetIndex& index);
// Writes `index` to `path` in one atomic replacement: a copy is written
// beside it and takes its place only once complete, so the index is never
// seen half written. An empty index removes the file. Whether it was
// written; a failure is logged, and the old index stays as it was.
bool writesets(Sys& sys, const std::string& path, const SetIndex& index);

}  // namespace zem
