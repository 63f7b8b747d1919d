#include "post/joinparts.h"

#include <algorithm>
#include <vector>

#include "core/errortrap.h"
#include "core/setindex.h"
#include "core/journal.h"
#include "core/text.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"
#include "platform/dostext.h"
#include "screen/fields.h"

namespace zem {
namespace {

constexpr std::string_view kFirstListing = "zemplaro.tmp";
constexpr std::string_view kSetListing = "zemplaro.t2";
constexpr std::string_view kPartBlanks = "            ";  // the part-name field's 12 columns

// The part number of a listed name when it is one of the set's parts,
// base + "." + the kind's letter + two digits ("X.u07" -> 7); 0 for any other
// name the listing holds ("X.uue", "X.u64", the single result of the other
// kind, "X.u7"). Part 64 of a kind with a fix-up shares its name with the
// second result of an article, which the fix-up takes for its own.
int partof(std::string_view name, std::string_view base, char letter) {
  if (name.size() != base.size() + 4 || !name.starts_with(base)) return 0;
  const std::string_view ext = name.substr(base.size());
  if (ext[0] != '.' || ext[1] != letter || !isdigit(ext[2]) || !isdigit(ext[3])) return 0;
  const int n = (ext[2] - '0') * 10 + (ext[3] - '0');
  const ResultKind* kind = kindofletter(letter);
  return n == 64 && kind != nullptr && !kind->fixer.empty() ? 0 : n;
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
  if (!readat(sys, num, from, tail, sizeof tail, got)) return false;
  std::string_view s(tail, got);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  const std::size_t eol = s.find_last_of('\n');
  line.assign(eol == std::string_view::npos ? s : s.substr(eol + 1));
  return true;
}

// What a yEnc part file tells of the file it is a piece of: its name and
// size (-1: not given), the total of parts (-1: not given), and where the
// part lies in it ("=ypart begin= end="; 0: no "=ypart" line).
struct YencPart {
  std::string name;
  long long size = -1, total = -1, begin = 0, end = 0;
};

// Whether the yEnc part file `name` is whole part `part` of its post: its
// "=ybegin" line says part=`part`, it ends with its "=yend" line, and where
// the part says where it lies in the file ("=ypart begin= end=") the size
// that "=yend" gives is that range's. A part cut short before its "=yend"
// (the article's end closed it) is not whole. What it tells of its file
// goes into `y`.
bool yencpartwhole(Sys& sys, const std::string& name, long long part, YencPart& y) {
  if (!openin(sys, kFilePart, name)) return false;
  std::string first, second, last;
  bool whole = readline(sys, kFilePart, first) && keyword(first, "part=") == part;
  if (whole && !atend(sys, kFilePart)) whole = readline(sys, kFilePart, second);
  whole = whole && lastline(sys, kFilePart, last);
  closefile(sys, kFilePart);
  if (!whole || !(last == "=yend" || last.starts_with("=yend "))) return false;
  const std::size_t at = first.find(" name=");
  if (at != std::string::npos) y.name = first.substr(at + 6);
  y.total = keyword(first, "total=");
  y.size = keyword(first, "size=");
  const long long size = keyword(last, "size=");
  if (second.starts_with("=ypart ")) {
    y.begin = keyword(second, "begin=");
    y.end = keyword(second, "end=");
    if (y.begin < 1 || y.end < y.begin || size != y.end - y.begin + 1) return false;
  }
  return size >= 0;
}

// Reads the set's listing into the names of its parts, in part order. A
// listing that cannot be read whole gives none.
void listparts(Sys& sys, std::string_view base, char letter, std::vector<std::string>& parts) {
  parts.clear();
  if (!openin(sys, kFileResult, kSetListing)) return;
  std::string name;
  bool whole = true;
  while (whole && !atend(sys, kFileResult)) {
    whole = readline(sys, kFileResult, name);
    if (whole && partof(name, base, letter) != 0) parts.push_back(name);
  }
  whole = whole && atrealend(sys, kFileResult);
  closefile(sys, kFileResult);
  if (!whole) parts.clear();
}

// Whether the file's first line begins with `begin` (`last` false), or
// any of its lines is `end` but for trailing blanks (`last` true).
bool framed(Sys& sys, const std::string& part, std::string_view mark, bool last) {
  if (!openin(sys, kFilePart, part)) return false;
  bool found = false;
  std::string_view line;
  while (!found && !atend(sys, kFilePart)) {
    if (!readline(sys, kFilePart, line)) break;
    found = last ? rtrim(line) == mark : line.starts_with(mark);
    if (!last) break;
  }
  closefile(sys, kFilePart);
  return found;
}

// What shows that a set whose count is not known holds the whole
// attachment: the begin line that opens its first part, and the end line in
// its last. A kind without a row shows nothing of the kind.
struct Frame {
  char letter;
  std::string_view begin, end;
};
constexpr Frame kFrames[] = {{'u', "begin ", "end"}};

// Whether each part of a kind whose parts tell their number and size
// (yEnc) is whole, and the parts are the whole of one file: they agree on
// its name, size and total of parts, the set is as long as that total, and
// where the parts say where they lie, each begins where the one before it
// ended and the last ends at the file's size. Pieces of two files of one
// base name ("movie.part01.rar", "movie.part02.rar"), or the first parts
// of a post that gives no total, are not joined.
bool partswhole(Sys& sys, const std::vector<std::string>& parts) {
  std::vector<YencPart> y(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!yencpartwhole(sys, parts[i], static_cast<long long>(i) + 1, y[i])) return false;
  const long long count = static_cast<long long>(parts.size());
  long long end = 0;
  for (const YencPart& p : y) {
    if (p.name != y[0].name) return false;
    if (p.size >= 0 && y[0].size >= 0 && p.size != y[0].size) return false;
    if (p.total >= 0 && p.total != count) return false;
    if ((p.begin == 0) != (y[0].begin == 0)) return false;
    if (p.begin != 0 && p.begin != end + 1) return false;
    end = p.end;
  }
  return y[0].begin == 0 || y[0].size < 0 || end == y[0].size;
}

// The part file of number `n` of the recorded set `set`.
std::string partname(const SetEntry& set, char letter, int n) {
  std::string name = set.base + "." + letter;
  name += static_cast<char>('0' + n / 10);
  name += static_cast<char>('0' + n % 10);
  return name;
}

// Puts in `parts` the parts 01 to the count of the recorded set `set`:
// each its own listed part or, where that is missing, the part of that
// number of another recorded set of the same subject, count and kind (parts
// that came before part 01 named the set, and took the name of the result
// before them). Whether every part is there.
// A part lends itself to one set only (`lent`).
bool countedparts(Sys& sys, const SetIndex& index, const SetEntry& set, char letter, std::vector<std::string>& lent,
                  std::vector<std::string>& parts) {
  std::vector<std::string> slot(static_cast<std::size_t>(set.count) + 1);
  for (const std::string& name : parts) {
    const int n = partof(name, set.base, letter);
    if (n >= 1 && n <= set.count) slot[static_cast<std::size_t>(n)] = name;
  }
  for (int n = 1; n <= set.count; ++n) {
    std::string& s = slot[static_cast<std::size_t>(n)];
    for (const SetEntry& other : index.sets) {
      if (!s.empty()) break;
      if (other.letter != letter || other.count != set.count || other.key != set.key || other.base == set.base)
        continue;
      const std::string name = partname(other, letter, n);
      if (std::find(lent.begin(), lent.end(), name) == lent.end() && !nothingat(sys, name)) s = name;
    }
    if (s.empty()) return false;
  }
  parts.assign(slot.begin() + 1, slot.end());
  for (const std::string& name : parts)
    if (partof(name, set.base, letter) == 0) lent.push_back(name);
  return true;
}

// Keeps of the listed parts those that make the set, and says whether it
// is complete. A set the index records (`set`): parts 01 to the count its
// subject gave are all there (countedparts). Without one: the parts run 01,
// 02, ... without a gap, and the kind's frame, if it has one, opens the
// first and closes the last. The parts of a kind that tells their sizes
// must each be whole too.
bool complete(Sys& sys, const ResultKind& kind, std::string_view base, const SetIndex& index, const SetEntry* set,
              std::vector<std::string>& lent, std::vector<std::string>& parts) {
  const char letter = kind.letter;
  const int count = set != nullptr ? set->count : 0;
  std::size_t n = 0;
  while (n < parts.size() && partof(parts[n], base, letter) == static_cast<int>(n) + 1) ++n;
  if (count != 0) {
    if (!countedparts(sys, index, *set, letter, lent, parts)) return false;
  } else if (n == 0 || n != parts.size()) {
    return false;
  }
  if (kind.sized && !partswhole(sys, parts)) return false;
  if (count != 0) return true;
  for (const Frame& f : kFrames)
    if (f.letter == letter)
      return framed(sys, parts.front(), f.begin, false) && framed(sys, parts.back(), f.end, true);
  return true;
}

// The name the set is joined into: X.<single>, or where that is taken the
// first free X~1.<single>, X~2.<single> ... (the base cut to keep 8
// characters), so that no file is ever written over.
std::string joinedname(Sys& sys, const std::string& base, std::string_view single) {
  std::string name = base + "." + std::string(single);
  for (long long k = 1; k < kOtherNames && !nothingat(sys, name); ++k)
    name = othername(base, k) + "." + std::string(single);
  return name;
}

// A set joined into a file that is still under its scratch name.
struct Joined {
  long long entry = 0;  // in the journal
  std::string base, scratch, joined;
  std::vector<std::string> parts;
  // X.<single> when the set gave way to it (joined is X~k.<single>), and
  // whether the joined file holds the very same bytes (a set downloaded
  // and joined before): then X is the joined file, and no second copy is
  // kept.
  std::string taken;
  bool same = false;
};

// Copies the parts, in part order, into the joined file, written under a
// scratch name (its name and ".$$$", never a part's name): whether it is
// whole. When any step of the copy fails, the copy stops, the scratch file
// is removed and every part stays for the next run. The journal says what
// is under way, so that the next run removes the scratch of a join cut
// short.
bool join(Sys& sys, Joined& j) {
  resetlost(sys, kFileCopy);
  j.entry = journalentry(sys);
  j.scratch = j.joined + ".$$$";
  journalnote(sys, 'J', j.entry, {journalpath(sys, j.scratch), journalpath(sys, j.joined)});
  if (sys.journal.decode) journalnote(sys, 'D', j.entry, {});
  bool opened = openout(sys, kFileCopy, j.scratch);
  if (opened) holdscratch(sys, j.scratch);
  if (opened && !j.taken.empty()) comparewith(sys, kFileCopy, j.taken);
  bool whole = opened;
  for (std::size_t i = 0; whole && i < j.parts.size(); ++i) {
    whole = openin(sys, kFilePart, j.parts[i]);
    printat(sys, kPartNameField.row, kPartNameField.col, kPartBlanks);
    printat(sys, kPartNameField.row, kPartNameField.col, j.parts[i]);
    if (whole) whole = copylines(sys, kFileCopy, kFilePart) && atrealend(sys, kFilePart);
    closefile(sys, kFilePart);
  }
  closefile(sys, kFileCopy);
  j.same = !j.taken.empty() && samebytes(sys, kFileCopy);
  if (whole && nonelost(sys, kFileCopy)) return true;
  if (opened) deletefile(sys, j.scratch);
  journalnote(sys, 'E', j.entry, {});
  return false;
}

// Puts the joined files in place and only then deletes their parts: the
// files are flushed to the disk, all with one flush of the file system (a
// flush of each would wait for the disk once per set); the journal then
// says which parts each holds, each takes its name, the directory's names
// are flushed, and the parts go. Should a flush fail, the joined files go
// and every part stays; should the names not reach the disk, the next run
// finishes the joins. The sets joined leave the index of sets.
void placejoined(Sys& sys, std::vector<Joined>& done, SetIndex& index, char letter, bool& forgot) {
  if (done.empty()) return;
  const bool flushed = flushall(sys, "");
  std::vector<bool> placed(done.size(), false);
  for (std::size_t i = 0; i < done.size(); ++i) {
    Joined& j = done[i];
    FileIdentity id;
    if (j.same && flushed && pathidentity(sys, j.taken, id)) {
      // The same bytes as the file it gave way to: the scratch goes first,
      // then the journal says that the parts are joined into that file.
      placed[i] = deletefile(sys, j.scratch);
      if (placed[i]) {
        std::vector<std::string> paths;
        for (const std::string& part : j.parts) paths.push_back(journalpath(sys, part));
        journalnote(sys, 'K', j.entry,
                    {journalpath(sys, j.scratch), std::to_string(id.device), std::to_string(id.inode),
                     journalpath(sys, j.taken)},
                    paths);
        j.joined = j.taken;
        recordresult(sys, j.joined);
      } else {
        journalnote(sys, 'E', j.entry, {});
      }
      continue;
    }
    if (flushed && pathidentity(sys, j.scratch, id)) {
      std::vector<std::string> paths;
      for (const std::string& part : j.parts) paths.push_back(journalpath(sys, part));
      journalnote(sys, 'K', j.entry,
                  {journalpath(sys, j.scratch), std::to_string(id.device), std::to_string(id.inode),
                   journalpath(sys, j.joined)},
                  paths);
      placed[i] = renamefile(sys, j.scratch, j.joined);
    }
    if (placed[i]) {
      keepscratch(sys, j.scratch);
      recordresult(sys, j.joined);
    } else {
      deletefile(sys, j.scratch);
      journalnote(sys, 'E', j.entry, {});
    }
  }
  if (flushdir(sys, "")) {
    for (std::size_t i = 0; i < done.size(); ++i) {
      if (!placed[i]) continue;
      for (const std::string& part : done[i].parts) deletefile(sys, part);
      journalnote(sys, 'E', done[i].entry, {});
      forgot = forgetset(index, done[i].base, letter) || forgot;
    }
  }
  done.clear();
}

// Forgets the sets of the kind none of whose parts is there any more (taken
// away by hand): the index holds only sets still to be joined. Whether any
// went.
bool forgetgone(Sys& sys, SetIndex& index, char letter) {
  return std::erase_if(index.sets, [&](const SetEntry& s) {
           if (s.letter != letter) return false;
           for (int n = 1; n <= s.count; ++n)
             if (!nothingat(sys, s.base + "." + letter + static_cast<char>('0' + n / 10) +
                                     static_cast<char>('0' + n % 10)))
               return false;
           return true;
         }) != 0;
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

  // The counts of the sets that span downloads; a joined set leaves it.
  SetIndex index;
  readsets(sys, std::string(kSetIndexName), index);
  bool forgot = false;

  std::string first, base;
  std::vector<std::string> parts;
  std::vector<Joined> done;
  std::vector<std::string> lent;  // parts of other sets that a set joined took
  while (!atend(sys, kFileIn)) {
    if (!readline(sys, kFileIn, first)) break;
    base.assign(first, 0, first.find('.'));
    // The set's files in order of extension: "dir /b /oe X.u* > zemplaro.t2".
    cmd = "dir /b /oe ";
    cmd += base;
    cmd += '.';
    cmd += kind.letter;
    cmd += "* > ";
    cmd += kSetListing;
    shell(sys, cmd);
    listparts(sys, base, kind.letter, parts);
    const SetEntry* set = findset(index, base, kind.letter);
    if (complete(sys, kind, base, index, set, lent, parts)) {
      Joined j;
      j.base = base;
      j.joined = joinedname(sys, base, kind.single);
      // A name that a set joined before this one is to take: that one takes it first.
      if (std::any_of(done.begin(), done.end(), [&](const Joined& d) { return d.joined == j.joined; })) {
        placejoined(sys, done, index, kind.letter, forgot);
        j.joined = joinedname(sys, base, kind.single);
      }
      // A set that gave way may be the very file it gave way to, joined before.
      const std::string taken = base + "." + std::string(kind.single);
      if (j.joined != taken && !nothingat(sys, taken) && !irregular(sys, taken)) j.taken = taken;
      j.parts = parts;
      if (join(sys, j)) done.push_back(std::move(j));
    }
    if (kind.clearfirst) {
      clearpart(sys);
      deletefile(sys, kSetListing);
    } else {
      deletefile(sys, kSetListing);
      clearpart(sys);
    }
  }

  placejoined(sys, done, index, kind.letter, forgot);
  closefile(sys, kFileIn);
  deletefile(sys, kFirstListing);
  if (forgetgone(sys, index, kind.letter)) forgot = true;
  if (forgot) writesets(sys, std::string(kSetIndexName), index);
  changedir(sys, workdir);
  printat(sys, kStatusLine.row, kStatusLine.col, std::string(kind.joinheading.size(), ' '));
  return true;
}

}  // namespace zem
