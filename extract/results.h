// What the procedures that begin a result share: the path of the result file,
// the name of a result without a usable name, the screen field and the notice
// that replaces the attachment in the rewritten group file.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"
#include "screen/fields.h"

namespace zem {

// `outdir` + `filename`, except that the file name never takes the path out
// of the output directory: a leading drive ("C:") or separator that would make
// the whole path absolute, or name a drive that `outdir` does not name, is
// left out of it. With an empty `outdir` the file stays in the working
// directory.
std::string resultpath(std::string_view outdir, std::string_view filename);

// Names an unnamed result "UNK_" + the next number.
void unknownname(std::string& resultname, int& unkcount);

// Blanks the field and writes the count and the result file's name into it.
void showresult(Sys& sys, Field field, int count, std::string_view filename);

// The five notice lines in the rewritten group file; `kind` is "UUENCODE" or
// "BASE64".
void writenotice(Sys& sys, std::string_view kind, std::string_view path);

}  // namespace zem
