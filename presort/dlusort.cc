// The subject presort: reorders a group file's articles by subject so that
// the parts of a multi-part posting follow one another.
//
// The scan copies each article into a scratch file of its own and keeps only
// the article's number and key; the rewrite copies the scratch files in
// sorted order into a new version of the group file, which replaces the
// group file in one atomic step once it is complete. The scratch files lie
// in a fresh directory beside the group file, which is removed on every way
// out, also when the skip trap abandons the group file.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "app/errortrap.h"
#include "app/text.h"
#include "extract/extract.h"
#include "platform/doscodes.h"
#include "presort/presort.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr int kGroup = kFileIn;         // the group file in the scan, its new version in the rewrite
constexpr int kArticle = kFileResult;   // the scratch file being written in the scan, read in the rewrite
constexpr int kScratchTries = 1000;

bool isarticleline(std::string_view line) {
  return line.starts_with("220 ") || line.starts_with("+OK ") || line.starts_with(">>> ");
}

bool issubjectline(std::string_view line) { return line.starts_with("Subject: "); }

// The directory part of a DOS name, with its final separator ("" for a bare name).
std::string dirpart(const std::string& name) {
  auto sep = name.find_last_of("\\/");
  if (sep != std::string::npos) return name.substr(0, sep + 1);
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return name.substr(0, 2);
  return {};
}

// The presort's tables and scratch place. Whatever way the presort is left,
// the destructor closes its files and removes every scratch file and the
// scratch directory; it goes to the file system directly, since nothing may
// be trapped (or thrown) on the way out.
struct Presort {
  explicit Presort(Sys& s) : sys(s) {}
  Presort(const Presort&) = delete;
  Presort& operator=(const Presort&) = delete;

  ~Presort() {
    sys.files.close(kGroup);
    sys.files.close(kArticle);
    if (dir.empty()) return;
    if (!newname.empty()) sys.io.fs.remove(hostpath(newname));
    for (long k = strays ? 0 : removed; k <= articlecount; ++k) sys.io.fs.remove(hostpath(scratchname(articlenos[k])));
    sys.io.fs.rmdir(hostpath(dir));
  }

  // Makes the scratch directory: the first free name of "zzzzzzzz.000" to
  // "zzzzzzzz.999" beside the group file.
  bool makedir(const std::string& groupname) {
    const std::string base = dirpart(groupname) + "zzzzzzzz.";
    for (int n = 0; n < kScratchTries; ++n) {
      std::string name = base + static_cast<char>('0' + n / 100) + static_cast<char>('0' + n / 10 % 10) +
                         static_cast<char>('0' + n % 10);
      int r = sys.io.fs.mkdir(hostpath(name));
      if (r == kOk) {
        dir = std::move(name);
        return true;
      }
      if (r != kFileAlreadyExists) {
        fail(sys, r);
        return false;
      }
    }
    fail(sys, kFileAlreadyExists);
    return false;
  }

  // The scratch file of article n; 0 holds the lines ahead of the first article.
  std::string scratchname(long n) const {
    return dir + (n == 0 ? std::string("\\zzzzzzzz.zzz") : "\\" + digits(n) + ".tmp");
  }

  Sys& sys;
  std::string dir;
  std::string newname;             // the new version while it is not in place
  std::vector<long> articlenos;    // entry 0 stands for the lines ahead of the first article
  std::vector<std::string> sortkeys;
  long articlecount = 0;
  long removed = 0;                // entries 0 to removed-1 have had their scratch file deleted
  bool strays = false;             // a delete failed: sweep them all again
};

// Writes a position into the position field. Positions only grow, and one
// that differs from the shown one by less than kRefresh bytes is passed over
// unless it is the last one: a field written after every line would cost
// more than the copying itself, and nobody can read that fast.
constexpr long long kRefresh = 64 * 1024;

void showposition(Sys& sys, long long value, long long& shown, bool last = false) {
  if (value == shown || (!last && shown >= 0 && value - shown < kRefresh)) return;
  shown = value;
  printat(sys, kPositionField.row, kPositionField.col, numtext(value));
}

// The end-of-file test of a file that must be read whole: a failing test
// ends the loop and marks the copy unsound rather than passing for the end.
bool more(Sys& sys, int num, bool& sound) {
  bool end = true;
  if (int r = sys.files.atend(num, end)) {
    fail(sys, r);
    sound = false;
    return false;
  }
  return !end;
}

// Appends the scratch file `name` to the new version, line by line.
bool copyarticle(Sys& sys, const std::string& name, std::string& line, long long& shown) {
  if (!openin(sys, kArticle, name)) return false;
  bool sound = true;
  while (sound && more(sys, kArticle, sound)) {
    sound = readline(sys, kArticle, line) && writeline(sys, kGroup, line);
    showposition(sys, fileposition(sys, kGroup) / 128 * 128, shown);
  }
  closefile(sys, kArticle);
  return sound;
}

}  // namespace

void dlusort(Sys& sys, std::string& groupname) {
  enter(sys, "dlusort", false);
  Presort p(sys);
  if (!openin(sys, kGroup, groupname)) return;
  const long long size = filelength(sys, kGroup);
  if (size == 0) {
    closefile(sys, kGroup);
    return;
  }

  printat(sys, kGroupNameField.row, kGroupNameField.col, groupname);
  p.articlenos.assign(1, 0);
  p.sortkeys.assign(1, std::string());
  if (!p.makedir(groupname)) return;
  sys.files.resetlost(kGroup);
  sys.files.resetlost(kArticle);
  bool sound = openout(sys, kArticle, p.scratchname(0));
  printat(sys, kStatusLine.row, kStatusLine.col, "Scanning DLU for Subject: lines...");
  printat(sys, kSizeField.row, kSizeField.col, numtext(size));

  // Scan. A step that fails ends it: a new version would lack something.
  std::string line;
  std::string key;
  std::string partext;
  long long shown = -1;
  long long readshown = -1;
  while (sound && more(sys, kGroup, sound)) {
    if (!readline(sys, kGroup, line)) {
      sound = false;
      break;
    }
    const long long pos = fileposition(sys, kGroup);
    readshown = pos > 0 ? (pos + 127) / 128 * 128 : 128;
    showposition(sys, readshown, shown);
    if (isarticleline(line)) {
      ++p.articlecount;
      p.articlenos.push_back(p.articlecount);
      p.sortkeys.emplace_back();
      closefile(sys, kArticle);
      sound = sys.files.lost(kArticle) == 0 && openout(sys, kArticle, p.scratchname(p.articlecount));
      if (!sound) break;
    }
    if (!writeline(sys, kArticle, line)) sound = false;
    if (issubjectline(line)) {
      key.assign(line, 9);
      upperinplace(key);
      if (key.starts_with("RE: ")) key.erase(0, 4);
      subjectline(sys, key, partext);
      p.sortkeys[p.articlecount] = key;
    }
  }
  if (readshown >= 0) showposition(sys, readshown, shown, true);
  closefile(sys, kGroup);
  closefile(sys, kArticle);
  if (sys.files.lost(kArticle) != 0) sound = false;

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(35, ' '));
  printat(sys, kStatusLine.row, kStatusLine.col, "Sorting subjects....");
  quicksort(sys, p.articlenos, p.sortkeys, 1, p.articlecount);

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(30, ' '));
  printat(sys, kStatusLine.row, kStatusLine.col, "Writing new dlu....");
  printat(sys, kPositionField.row, kPositionField.col, std::string(15, ' '));

  // Rewrite: the lines ahead of the first article, then the articles in
  // sorted order. Without any article there is nothing to reorder, and the
  // group file stays as it is.
  if (sound && p.articlecount > 0) {
    p.newname = p.dir + "\\zzzzzzzz.new";
    sound = openout(sys, kGroup, p.newname);
    shown = -1;
    for (long k = 0; sound && k <= p.articlecount; ++k) {
      const std::string name = p.scratchname(p.articlenos[k]);
      sound = copyarticle(sys, name, line, shown);
      if (!sound) break;
      if (!deletefile(sys, name)) p.strays = true;
      p.removed = k + 1;
    }
    closefile(sys, kGroup);
    if (sound && sys.files.lost(kGroup) == 0 && replacefile(sys, p.newname, groupname)) p.newname.clear();
  }

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(30, ' '));
  printat(sys, kSizeField.row, kSizeField.col, std::string(15, ' '));
  printat(sys, kPositionField.row, kPositionField.col, std::string(15, ' '));
}

}  // namespace zem
