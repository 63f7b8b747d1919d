#include "post/post.h"

#include "core/errortrap.h"
#include "core/text.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr std::string_view kFirstListing = "zemplaro.tmp";
constexpr std::string_view kSetListing = "zemplaro.t2";
constexpr std::string_view kPartBlanks = "            ";  // the part-name field's 12 columns

// The part number a listed name stands for: the value of the two characters
// after the extension's first letter ("X.u07" -> 7, "X.64" -> 4, "X.uue" -> 0).
long long partnumber(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos || dot + 2 > name.size()) return 0;
  return val(name.substr(dot + 2, 2));
}

// Reads the set's listing: complete when the listed names run 1, 2, 3 ...
// without a gap. A listing that cannot be read, is empty, or lists the
// joined file itself (which the join would otherwise read while writing it)
// is never complete. Every line is read, whatever it shows.
bool complete(Sys& sys, std::string_view joined, std::string& name) {
  if (!openin(sys, kFileResult, kSetListing)) return false;
  long long expected = 1;
  bool flag = true;
  while (!atend(sys, kFileResult)) {
    if (!readline(sys, kFileResult, name)) {
      flag = false;
      break;
    }
    if (partnumber(name) != expected || name == joined) flag = false;
    ++expected;
  }
  closefile(sys, kFileResult);
  return flag && expected > 1;
}

// Copies the listed parts, in listing order, into the joined file. The parts
// are deleted only once every line of them is in the joined file; when any
// step of the copy fails, the copy stops, the incomplete joined file is
// removed and every part stays for the next run.
void join(Sys& sys, const std::string& joined, std::string& name) {
  if (!openin(sys, kFileResult, kSetListing)) return;
  resetlost(sys, kFileCopy);
  bool opened = openout(sys, kFileCopy, joined);
  bool whole = opened;
  while (whole && !atend(sys, kFileResult)) {
    if (!readline(sys, kFileResult, name)) {
      whole = false;
      break;
    }
    whole = openin(sys, kFilePart, name);
    printat(sys, kPartNameField.row, kPartNameField.col, kPartBlanks);
    printat(sys, kPartNameField.row, kPartNameField.col, name);
    if (whole) whole = copylines(sys, kFileCopy, kFilePart);
    closefile(sys, kFilePart);
  }
  // Joined only when every listed part was read whole and nothing written
  // was lost, the close of the joined file included.
  whole = whole && atrealend(sys, kFileResult);
  closefile(sys, kFileResult);
  // The joined file and its name are on the disk before any part goes.
  if (whole) whole = flushfile(sys, kFileCopy);
  closefile(sys, kFileCopy);
  if (whole && nonelost(sys, kFileCopy)) whole = flushdir(sys, "");
  if (!whole || !nonelost(sys, kFileCopy)) {
    if (opened) deletefile(sys, joined);
    return;
  }
  recordresult(sys, joined);
  if (!openin(sys, kFileResult, kSetListing)) return;
  while (!atend(sys, kFileResult)) {
    if (!readline(sys, kFileResult, name)) break;
    deletefile(sys, name);
  }
  closefile(sys, kFileResult);
}

void clearpart(Sys& sys) { printat(sys, kPartNameField.row, kPartNameField.col, kPartBlanks); }

}  // namespace

bool joinparts(Sys& sys, std::string& outdir, std::string& workdir, const ResultKind& kind) {
  enter(sys, std::string(kind.joiner) + " " + outdir + " " + workdir);
  if (!changedir(sys, outdir)) return false;
  // Every set begins with its part 01: "dir /b *.u01 > zemplaro.tmp".
  std::string cmd = "dir /b *.";
  cmd += kind.letter;
  cmd += "01 > ";
  cmd += kFirstListing;
  shell(sys, cmd);
  openin(sys, kFileIn, kFirstListing);
  if (filelength(sys, kFileIn) == 0) {
    closefile(sys, kFileIn);
    deletefile(sys, kFirstListing);
    changedir(sys, workdir);
    return true;
  }
  if (kind.brightwhite) color(sys, kBrightWhite);
  printat(sys, kStatusLine.row, kStatusLine.col, kind.joinheading);

  std::string first, base, joined, name;
  while (!atend(sys, kFileIn)) {
    if (!readline(sys, kFileIn, first)) break;
    base.assign(first, 0, first.find('.'));
    joined = base;
    joined += '.';
    joined += kind.single;
    // The set's files in order of extension: "dir /b /oe X.u* > zemplaro.t2".
    cmd = "dir /b /oe ";
    cmd += base;
    cmd += '.';
    cmd += kind.letter;
    cmd += "* > ";
    cmd += kSetListing;
    shell(sys, cmd);
    if (complete(sys, joined, name)) join(sys, joined, name);
    if (kind.clearfirst) {
      clearpart(sys);
      deletefile(sys, kSetListing);
    } else {
      deletefile(sys, kSetListing);
      clearpart(sys);
    }
  }

  closefile(sys, kFileIn);
  deletefile(sys, kFirstListing);
  changedir(sys, workdir);
  printat(sys, kStatusLine.row, kStatusLine.col, std::string(kind.joinheading.size(), ' '));
  return true;
}

}  // namespace zem
