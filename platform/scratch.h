// Scratch files and directories the program is still making (the rewritten
// copy that is to replace its group file): held
// here while they are unfinished, so that an end by a signal, or a failure
// that ends the run, removes them and leaves the files they were made from
// as they were.
#pragma once

#include <string_view>

namespace zem {

// Holds a host path (relative to the working directory of the moment, or
// absolute) as unfinished; the first hold also makes every end by a signal
// (signals.h) remove what is held.
void holdscratch(std::string_view path);
// Lets go of a path: it was put in place, removed, or is to stay.
void dropscratch(std::string_view path);
// Removes every path still held, files first, then directories, and lets go
// of them. Async-signal-safe.
void removescratch();

}  // namespace zem
