#include "core/errortrap.h"
#include "core/text.h"
#include "post/post.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr std::string_view kListing = "zemplaro.tmp";

// The steps both fix-ups share: list the files to fix, and for each listed
// name X.ext delete X.64 and rename X + `fromext` to X + `toext`.
void fixup(Sys& sys, std::string_view proc, const std::string& outdir, const std::string& workdir,
           std::string_view cmdline, std::string_view heading, std::string_view fromext,
           std::string_view toext) {
  enter(sys, std::string(proc) + " " + outdir + " " + workdir);
  changedir(sys, outdir);
  shell(sys, cmdline);
  openin(sys, kFileIn, kListing);
  if (filelength(sys, kFileIn) == 0) {
    closefile(sys, kFileIn);
    deletefile(sys, kListing);
    changedir(sys, workdir);
    return;
  }
  printat(sys, kStatusLine.row, kStatusLine.col, heading);
  std::string name, base, from, to;
  while (!atend(sys, kFileIn)) {
    // A failed read leaves the previous name in place; working on it again
    // would delete the X.64 that the previous rename has just made.
    if (!readline(sys, kFileIn, name)) break;
    base = rtrim(std::string_view(name).substr(0, name.find('.')));
    to = base;
    to += ".64";
    from = base;
    from += fromext;
    deletefile(sys, to);
    to = base;
    to += toext;
    renamefile(sys, from, to);
  }
  closefile(sys, kFileIn);
  deletefile(sys, kListing);
  changedir(sys, workdir);
  printat(sys, kStatusLine.row, kStatusLine.col, std::string(heading.size(), ' '));
}

}  // namespace

void fix664(Sys& sys, std::string& outdir, std::string& workdir) {
  fixup(sys, "fix664", outdir, workdir, "dir /b *.664 > zemplaro.tmp", "Fixing applefile results...",
        ".664", ".64");
}

// The UUENCODE text of a MIME part takes the name of a UUENCODE result,
// X.uue, once the BASE64 result X.64 opened for the same part is gone.
void fixu64(Sys& sys, std::string& outdir, std::string& workdir) {
  fixup(sys, "fixu64", outdir, workdir, "dir /b *.u64 > zemplaro.tmp",
        "Fixing MIME UUENCODE results...", ".u64", ".uue");
}

}  // namespace zem
