// The sets of numbered parts as the extraction sees them: recorded in the
// set index when a part is opened, looked up when a later part has no name
// of its own.
#include "core/setindex.h"
#include "extract/results.h"

namespace zem {
namespace {

SetIndex& runsets(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (!names.setsread) {
    readsets(sys, resultpath(outdir, kSetIndexName), names.sets);
    names.setsread = true;
  }
  return names.sets;
}

}  // namespace

void recordpart(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter) {
  if (names.subjectcount < 2) return;
  SetIndex& sets = runsets(sys, outdir, names);
  if (recordset(sets, {letter, names.subjectcount, base, names.subjectkey})) names.setschanged = true;
}

void savesets(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (!names.setschanged) return;
  names.setschanged = false;
  writesets(sys, resultpath(outdir, kSetIndexName), names.sets);
}

const SetEntry* subjectsset(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (names.subjectcount < 2) return nullptr;
  return findkey(runsets(sys, outdir, names), names.subjectkey, names.subjectcount);
}

bool anotherset(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter) {
  const SetEntry* set = findset(runsets(sys, outdir, names), base, letter);
  return set != nullptr && (set->key != names.subjectkey || set->count != names.subjectcount);
}

}  // namespace zem
