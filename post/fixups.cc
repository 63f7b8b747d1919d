#include "core/errortrap.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"
#include "post/fixups.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr std::string_view kListing = "zemplaro.tmp";

// Whether the line begins with "content-" in any letter case.
bool contentline(std::string_view line) {
  constexpr std::string_view kContent = "content-";
  if (line.size() < kContent.size()) return false;
  for (std::size_t i = 0; i < kContent.size(); ++i)
    if ((line[i] | 0x20) != kContent[i]) return false;
  return true;
}

// Whether the file holds nothing but MIME header lines ("content-" lines
// and the folded lines that continue them, which begin with a blank or a
// tab) and empty lines. Reading stops at the first other line; a file that
// cannot be read to its end counts as holding more.
bool headeronly(Sys& sys, const std::string& name) {
  if (!openin(sys, kFilePart, name)) return false;
  bool header = true, inheader = false;
  std::string_view line;
  while (header && !atend(sys, kFilePart)) {
    if (!readline(sys, kFilePart, line)) {
      header = false;
    } else if (line.empty()) {
      inheader = false;
    } else if (contentline(line)) {
      inheader = true;
    } else {
      header = inheader && (line[0] == ' ' || line[0] == '\t');
    }
  }
  header = header && atrealend(sys, kFilePart);
  closefile(sys, kFilePart);
  return header;
}

// X.64 makes room for the listed file's new name, but is not deleted: the
// name alone cannot tell an attachment's applefile part from another
// attachment of the same base name (a second file of the article, an earlier
// article's, an earlier run's), and the latter must not be lost. It takes the
// first free name X~1.64, X~2.64, ... (the base cut to keep 8 characters).
// A missing or read-only X.64 fails as deleting it would (53, 75). An X.64
// that holds only the header of a MIME part, whose data went into the
// listed file, carries nothing to keep and is removed.
void makeroom(Sys& sys, const std::string& base) {
  const std::string from = base + ".64";
  if (!checkwritable(sys, from)) return;
  if (headeronly(sys, from)) {
    deletefile(sys, from);
    return;
  }
  bool taken = true;
  for (long long k = 1; taken && k < kOtherNames; ++k) renamefile(sys, from, othername(base, k) + ".64", taken);
  if (taken) fail(sys, kFileAlreadyExists);
}

}  // namespace

// List the files to fix, and for each listed name X.ext move X.64 out of the
// way and rename X.<letter>64 to X.<single>.
bool fixup(Sys& sys, std::string& outdir, std::string& workdir, const ResultKind& kind) {
  enter(sys, std::string(kind.fixer) + " " + outdir + " " + workdir);
  if (!changedir(sys, outdir)) return false;
  std::string fromext = ".";
  fromext += kind.letter;
  fromext += kKinds[kBase64].single;
  std::string toext = ".";
  toext += kind.single;
  // "dir /b *.664 > zemplaro.tmp"
  shell(sys, "dir /b *" + fromext + " > " + std::string(kListing));
  const std::string_view heading = kind.fixheading;
  openin(sys, kFileIn, kListing);
  if (filelength(sys, kFileIn) == 0) {
    closefile(sys, kFileIn);
    deletefile(sys, kListing);
    changedir(sys, workdir);
    return true;
  }
  printat(sys, kStatusLine.row, kStatusLine.col, heading);
  std::string name, base, from, to;
  while (!atend(sys, kFileIn)) {
    // A failed read leaves the previous name in place; working on it again
    // would delete the X.64 that the previous rename has just made.
    if (!readline(sys, kFileIn, name)) break;
    base = rtrim(std::string_view(name).substr(0, name.find('.')));
    from = base;
    from += fromext;
    to = base;
    to += toext;
    // The journal lets the next run complete a move whose X.64 made room.
    const long long entry = journalentry(sys);
    journalnote(sys, 'F', entry, {journalpath(sys, from), journalpath(sys, to), journalpath(sys, base + ".64")});
    makeroom(sys, base);
    renamefile(sys, from, to);
    journalnote(sys, 'E', entry, {});
  }
  // The new names are on the disk before the joins delete anything.
  flushdir(sys, "");
  closefile(sys, kFileIn);
  deletefile(sys, kListing);
  changedir(sys, workdir);
  printat(sys, kStatusLine.row, kStatusLine.col, std::string(heading.size(), ' '));
  return true;
}

}  // namespace zem
