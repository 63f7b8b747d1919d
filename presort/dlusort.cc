// The subject presort: reorders a group file's articles by subject so that
// the parts of a multi-part posting follow one another.
//
// The scan reads the group file line by line and keeps, per article, its
// number, its key and where its bytes lie in the group file. The rewrite
// copies those byte ranges in sorted order, in large blocks, into a new
// version of the group file (ending every line with CR LF on the way), which
// replaces the group file in one atomic step once it is complete. The group
// file stays open from the scan to the end of the rewrite; the new version
// lies in a fresh directory beside the group file, which is removed on every
// way out, also when the skip trap abandons the group file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/errortrap.h"
#include "core/text.h"
#include "extract/extract.h"
#include "platform/doscodes.h"
#include "presort/presort.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr int kGroup = kFileIn;     // the group file, read in the scan and copied from in the rewrite
constexpr int kNew = kFileCopy;     // its new version, written in the rewrite
constexpr int kScratchTries = 1000;
constexpr std::size_t kBlock = 1 << 20;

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

// Where an article's bytes lie in the group file, and whether every one of
// its lines there already ends with CR LF (then they are copied unchanged).
struct Span {
  long long at = 0;
  long long len = 0;
  bool crlf = true;
};

// The presort's tables and scratch place. Whatever way the presort is left,
// the destructor closes its files and removes the new version, if it is not
// in place, and the scratch directory; it goes to the file system directly,
// since nothing may be trapped (or thrown) on the way out.
struct Presort {
  explicit Presort(Sys& s) : sys(s) {}
  Presort(const Presort&) = delete;
  Presort& operator=(const Presort&) = delete;

  ~Presort() {
    sys.files.close(kGroup);
    sys.files.close(kNew);
    if (dir.empty()) return;
    if (!newname.empty()) sys.io.fs.remove(hostpath(newname));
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
        sys.io.fs.scratch(hostpath(dir), true);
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

  Sys& sys;
  std::string dir;
  std::string newname;             // the new version while it is not in place
  std::vector<long> articlenos;    // entry 0 stands for the lines ahead of the first article
  std::vector<std::string> sortkeys;
  std::vector<Span> spans;         // by article number; 0: the lines ahead of the first article
  long articlecount = 0;
};

// Writes a position into the position field, in steps of kPositionStep.
void showposition(Sys& sys, long long value, long long& shown, bool last = false) {
  if (value == shown || (!last && shown >= 0 && value - shown < kPositionStep)) return;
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

// Writes a block of an article whose lines do not all end with CR LF as the
// line reader sees them: an LF without a CR before it gets one, and `prev`
// carries the block's last byte over to the next block.
bool writelines(Sys& sys, std::string_view block, char& prev) {
  while (!block.empty()) {
    const auto* nl = static_cast<const char*>(std::memchr(block.data(), '\n', block.size()));
    if (!nl) {
      prev = block.back();
      return writebytes(sys, kNew, block);
    }
    const std::size_t n = static_cast<std::size_t>(nl - block.data());
    const char before = n > 0 ? block[n - 1] : prev;
    if (before != '\r') {
      if (!writebytes(sys, kNew, block.substr(0, n)) || !writebytes(sys, kNew, "\r\n")) return false;
    } else if (!writebytes(sys, kNew, block.substr(0, n + 1))) {
      return false;
    }
    prev = '\n';
    block.remove_prefix(n + 1);
  }
  return true;
}

// Appends an article's bytes from the group file to the new version: lines
// that all end with CR LF go across unchanged, the others through `buf`.
bool copyarticle(Sys& sys, const Span& span, PageBuffer& buf, long long& shown) {
  char prev = '\n';
  for (long long done = 0; done < span.len;) {
    const auto want = static_cast<std::size_t>(std::min<long long>(span.len - done, static_cast<long long>(buf.size())));
    std::size_t got = 0;
    if (span.crlf) {
      if (!appendfrom(sys, kNew, kGroup, span.at + done, want, got)) return false;
    } else if (!readat(sys, kGroup, span.at + done, buf.data(), want, got) ||
               !writelines(sys, std::string_view(buf.data(), got), prev)) {
      return false;
    }
    if (got < want) {
      // The group file has become shorter since the scan.
      fail(sys, kInputPastEnd);
      return false;
    }
    done += static_cast<long long>(got);
    showposition(sys, fileposition(sys, kNew) / 128 * 128, shown);
  }
  // Only the group file's last line can lack its line end.
  if (!span.crlf && span.len > 0 && prev != '\n') return writebytes(sys, kNew, "\r\n");
  return true;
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
  p.spans.assign(1, Span{});
  if (!p.makedir(groupname)) return;
  sys.files.resetlost(kNew);
  printat(sys, kStatusLine.row, kStatusLine.col, "Scanning DLU for Subject: lines...");
  printat(sys, kSizeField.row, kSizeField.col, numtext(size));

  // Scan. A step that fails ends it: a new version would lack something.
  std::string_view line;
  std::string key;
  std::string partext;
  long long shown = -1;
  long long readshown = -1;
  long long pos = 0;  // where the next line begins
  bool sound = true;
  while (sound && more(sys, kGroup, sound)) {
    if (!readline(sys, kGroup, line)) {
      sound = false;
      break;
    }
    const long long begun = pos;
    pos = fileposition(sys, kGroup);
    readshown = pos > 0 ? (pos + 127) / 128 * 128 : 128;
    showposition(sys, readshown, shown);
    if (isarticleline(line)) {
      p.spans[static_cast<std::size_t>(p.articlecount)].len = begun - p.spans[static_cast<std::size_t>(p.articlecount)].at;
      ++p.articlecount;
      p.articlenos.push_back(p.articlecount);
      p.sortkeys.emplace_back();
      p.spans.push_back(Span{begun, 0, true});
    }
    // The line's bytes are the line and CR LF exactly when two bytes more were read.
    if (pos - begun != static_cast<long long>(line.size()) + 2) p.spans.back().crlf = false;
    if (issubjectline(line)) {
      key.assign(line.substr(9));
      upperinplace(key);
      if (key.starts_with("RE: ")) key.erase(0, 4);
      subjectline(sys, key, partext);
      p.sortkeys[static_cast<std::size_t>(p.articlecount)] = key;
    }
  }
  p.spans.back().len = pos - p.spans.back().at;
  if (readshown >= 0) showposition(sys, readshown, shown, true);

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
    sound = openreplacement(sys, kNew, p.newname);
    PageBuffer buf(kBlock);
    shown = -1;
    auto spanof = [&p](long k) { return p.spans[static_cast<std::size_t>(p.articlenos[static_cast<std::size_t>(k)])]; };
    for (long k = 0; sound && k <= p.articlecount;) {
      // Articles that follow one another in the group file as well (all of
      // them, when it is in subject order already) go in one copy.
      Span run = spanof(k++);
      for (; k <= p.articlecount; ++k) {
        const Span next = spanof(k);
        if (next.at != run.at + run.len || next.crlf != run.crlf) break;
        run.len += next.len;
      }
      sound = copyarticle(sys, run, buf, shown);
    }
    closefile(sys, kNew);
    // A group file that changed its length meanwhile is not the one scanned.
    if (sound && filelength(sys, kGroup) != pos) {
      fail(sys, kDeviceIOError);
      sound = false;
    }
    closefile(sys, kGroup);
    if (sound && sys.files.lost(kNew) == 0 && replacefile(sys, p.newname, groupname)) p.newname.clear();
  }
  closefile(sys, kGroup);

  printat(sys, kStatusLine.row, kStatusLine.col, std::string(30, ' '));
  printat(sys, kSizeField.row, kSizeField.col, std::string(15, ' '));
  printat(sys, kPositionField.row, kPositionField.col, std::string(15, ' '));
}

}  // namespace zem
