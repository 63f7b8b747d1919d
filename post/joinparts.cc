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

// The value of keyword `key` ("size=") on a yEnc keyword line, -1 when the
// line does not hold it. A keyword follows a blank; the name, the last
// keyword of a begin line, is not searched.
long long keyword(std::string_view line, std::string_view key) {
  line = line.substr(0, line.find(" name="));
  for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1))
    if (at > 0 && line[at - 1] == ' ') return val(line.substr(at + key.size()));
  return -1;
}

// The last line of the file open under `num` (at most its last 4 KB).
bool lastline(Sys& sys, int num, std::string& line) {
  const long long length = filelength(sys, num);
  char tail[4096];
  const long long from = length > static_cast<long long>(sizeof tail) ? length - sizeof tail : 0;
  std::size_t got = 0;
  if (!step(sys, sys.files.readat(num, from, tail, sizeof tail, got))) return false;
  std::string_view s(tail, got);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  const std::size_t eol = s.find_last_of('\n');
  line.assign(eol == std::string_view::npos ? s : s.substr(eol + 1));
  return true;
}

// Whether the yEnc part file `name` is whole part `part` of its post: its
// "=ybegin" line says part=`part`, it ends with its "=yend" line, and where
// the part says where it lies in the file ("=ypart begin= end=") the size
// that "=yend" gives is that range's. A part cut short before its "=yend"
// (the article's end closed it) is not whole. The total= of its begin line,
// when it has one, goes into `total`.
bool yencpartwhole(Sys& sys, const std::string& name, long long part, long long& total) {
  if (!openin(sys, kFilePart, name)) return false;
  std::string first, second, last;
  bool whole = readline(sys, kFilePart, first) && keyword(first, "part=") == part;
  if (whole && !atend(sys, kFilePart)) whole = readline(sys, kFilePart, second);
  whole = whole && lastline(sys, kFilePart, last);
  closefile(sys, kFilePart);
  if (!whole || !(last == "=yend" || last.starts_with("=yend "))) return false;
  // The parts of one post agree on its total.
  if (const long long t = keyword(first, "total="); t >= 0) {
    if (total >= 0 && t != total) return false;
    total = t;
  }
  const long long size = keyword(last, "size=");
  if (second.starts_with("=ypart ")) {
    const long long begin = keyword(second, "begin="), end = keyword(second, "end=");
    if (begin < 1 || end < begin || size != end - begin + 1) return false;
  }
  return size >= 0;
}

// Reads the set's listing: complete when the listed names run 1, 2, 3 ...
// without a gap. A listing that cannot be read, is empty, or lists the
// joined file itself (which the join would otherwise read while writing it)
// is never complete. Every line is read, whatever it shows. The parts of a
// kind whose parts tell their number and size (yEnc) must each be whole, and
// the set as long as the total they give.
bool complete(Sys& sys, const ResultKind& kind, std::string_view joined, std::string& name) {
  if (!openin(sys, kFileResult, kSetListing)) return false;
  long long expected = 1, total = -1;
  bool flag = true;
  while (!atend(sys, kFileResult)) {
    if (!readline(sys, kFileResult, name)) {
      flag = false;
      break;
    }
    if (partnumber(name) != expected || name == joined) flag = false;
    if (flag && kind.sized && !yencpartwhole(sys, name, expected, total)) flag = false;
    ++expected;
  }
  closefile(sys, kFileResult);
  return flag && expected > 1 && (total < 0 || total == expected - 1);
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
    if (complete(sys, kind, joined, name)) join(sys, joined, name);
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
