// Decoding the results: every result file this run wrote or joined
// (Sys::written) whose extension is a kind's single one (".uue", ".64",
// ".yen") is decoded, checked, into the file it carries, beside it in the
// output directory. The results themselves stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

// Decodes the results in `outdir` (without its final "\") and changes back
// to `workdir`. A decoded file takes the attachment's own name (its last
// component, control characters replaced; the result's base name + ".bin"
// when it gives none), never one of the run's own files in `names` or a
// name that is taken: "photo~1.jpg", "photo~2.jpg", ... instead. It is
// written under a scratch name and takes its name only once complete. A
// result whose check fails is logged, one line naming it and what failed,
// and leaves no decoded file.
void decoderesults(Sys& sys, std::string& outdir, std::string& workdir, const ResultNames& names);

// The name the attachment's own name `given` gives a decoded file: its last
// path component, without a drive, control characters as "_", blanks at
// either end dropped, cut to a length the host takes; empty when nothing
// usable is left. A name with a result's extension (".uue", ".u01", ".664",
// ...) gets ".bin" behind it, so that no later fix-up or join takes it.
std::string decodedname(std::string_view given);

// The k-th other name of a taken one: "photo.jpg" -> "photo~k.jpg".
std::string takenname(std::string_view name, long long k);

}  // namespace zem
