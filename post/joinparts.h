// The steps that the UUENCODE and the BASE64 join share: list the first
// parts, test each set for completeness and copy a complete set into one
// joined file. What differs between the two joins is handed in.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

struct JoinKind {
  std::string_view name;       // the procedure's name, first word of procname
  std::string_view firstlist;  // lists the first parts into zemplaro.tmp
  std::string_view partglob;   // after the base name: the set's files, ".u*"
  std::string_view joinedext;  // after the base name: the joined file, ".uue"
  std::string_view heading;    // on the status line while sets are joined
  bool brightwhite;            // set colour 15 before the heading
  bool clearfirst;             // clear the part-name field before deleting zemplaro.t2
};

void joinparts(Sys& sys, const std::string& outdir, const std::string& workdir, const JoinKind& kind);

}  // namespace zem
