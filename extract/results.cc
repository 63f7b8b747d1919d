// Beginning a result, wherever it begins (a begin line, a Content-Disposition
// line, a MIME part's held header, the first line of a continuation part),
// the names results take so that none takes another file's place, and the
// sets of numbered parts as the extraction sees them.
#include <algorithm>
#include <functional>

#include "core/errortrap.h"
#include "core/setindex.h"
#include "core/journal.h"
#include "core/text.h"
#include "extract/linetype.h"
#include "extract/results.h"
#include "extract/state.h"
#include "platform/dosnames.h"
#include "screen/fields.h"

namespace zem {
namespace {

// The real path of a directory, asked of the file system once.
const std::string* realdir(Sys& sys, ResultNames& names, const std::string& dir) {
  for (const auto& [host, real] : names.dirs)
    if (host == dir) return &real;
  std::string real;
  if (!realhost(sys, dir, real)) return nullptr;
  names.dirs.emplace_back(dir, std::move(real));
  return &names.dirs.back().second;
}

// The real path of the host path `host`; whether anything has that name.
bool realof(Sys& sys, ResultNames& names, const std::string& host, std::string& real) {
  if (realhost(sys, host, real)) return true;
  if (const std::string* dir = realdir(sys, names, hostdir(host))) {
    real = *dir;
    if (real != "/") real += '/';
    real += hostbase(host);
  } else {
    real = host;  // a missing directory: the result cannot be created anyway
  }
  return false;
}

bool isown(const ResultNames& names, const std::string& real) {
  return std::find(names.own.begin(), names.own.end(), real) != names.own.end();
}

std::size_t hashof(const std::string& real) { return std::hash<std::string>{}(real); }

void unknownname(std::string& resultname, int& unkcount) {
  ++unkcount;
  resultname = "UNK_" + digits(unkcount);
}

void showresult(Sys& sys, Field field, int count, std::string_view filename) {
  printat(sys, field.row, field.col, std::string(20, ' '));
  printat(sys, field.row, field.col, numtext(count) + " " + std::string(filename));
}

void writenotice(Sys& sys, std::string_view kind, std::string_view path) {
  std::string notice(kind);
  notice += " content written to: ";
  notice += path;
  notice += " by ZEMPLARO.";
  writeline(sys, kFileCopy, " ");
  writeline(sys, kFileCopy, " ");
  writeline(sys, kFileCopy, notice);
  writeline(sys, kFileCopy, " ");
  writeline(sys, kFileCopy, " ");
}

// Opens the result file `path`. The journal says first that the pass makes
// it, so that a run cut short before the pass's end leaves no result the
// next run would make again. A result that is to replace a file of its name
// (a numbered part: a repost completes an earlier set) is written under a
// scratch name and takes that file's place only when the pass's copy
// replaces the group file, so that until then the file stays as it was.
// `written` is the file really written.
bool openresult(Sys& sys, const std::string& outdir, const std::string& path, ResultNames& names,
                std::string& written) {
  // A link at the name is refused as the opening refuses it.
  if (!plainfileat(sys, path)) {
    journalnote(sys, 'R', sys.journal.pass, {journalpath(sys, path)});
    written = path;
    return openout(sys, kFileResult, path);
  }
  written = resultpath(outdir, "zr" + std::to_string(1000000 + ++names.scratches).substr(1) + ".$$$");
  journalnote(sys, 'S', sys.journal.pass, {journalpath(sys, written), journalpath(sys, path)});
  if (!openreplacement(sys, kFileResult, written)) return false;
  names.pending.emplace_back(written, path);
  return true;
}

}  // namespace

bool placeresults(Sys& sys, ResultNames& names) {
  std::size_t done = 0;
  // One removed meanwhile (a result of an article cut short) has no place to take.
  for (; done < names.pending.size(); ++done)
    if (fileat(sys, names.pending[done].first) &&
        !replacefile(sys, names.pending[done].first, names.pending[done].second))
      break;
  names.pending.erase(names.pending.begin(), names.pending.begin() + static_cast<long>(done));
  return names.pending.empty();
}

void dropresults(Sys& sys, ResultNames& names) {
  for (const auto& p : names.pending)
    if (fileat(sys, p.first)) deletefile(sys, p.first);
  names.pending.clear();
}

void closeresult(Sys& sys, ResultNames& names, int& resultfile) {
  if (resultfile != kFileResult) return;
  closefile(sys, kFileResult);
  resultfile = 0;
  if (names.notices.empty() || !names.notices.back().open) return;
  ResultNames::Notice& n = names.notices.back();
  n.open = false;
  n.same = !n.samepath.empty() && samebytes(sys, kFileResult);
}

void putnotices(Sys& sys, ResultNames& names) {
  if (names.notices.empty()) return;
  const bool same = std::all_of(names.notices.begin(), names.notices.end(),
                                [](const ResultNames::Notice& n) { return n.same; });
  for (ResultNames::Notice& n : names.notices) {
    // The result still being written keeps its name: it is compared no more.
    if (n.open && !n.samepath.empty()) comparewith(sys, kFileResult, {});
    if (same && deletefile(sys, n.path)) {
      names.created.erase(n.created);  // the name is free again
      std::erase(names.made, n.path);
      n.path = n.samepath;
      recordresult(sys, n.path);
      showresult(sys, countfield(kKinds[n.kind]), n.count, hostbase(hostpath(n.path)));
    }
    writenotice(sys, kKinds[n.kind].notice, n.path);
  }
  names.notices.clear();
}

void samename(Sys& sys, const std::string& outdir, const std::string& partext, std::string& resultname,
              ResultNames& names, std::string& real) {
  // Whether the result may not open the file of base name `base`. A numbered
  // part may take the place of an earlier run's part (a repost completing
  // its set), never of a file this run wrote nor of a part that the set index
  // records for another subject: a continuation is named after the result
  // before it, which may be another post's, and the file may hold the only
  // copy of that post's part (the group file keeps only its notice). A
  // part whose set is the file its yEnc begin line names (a key of the file,
  // the same on every part) neither takes a base name that the index records
  // for another file when no part of that number is there yet: the volumes
  // of one release ("movie.part01.rar", "movie.part02.rar") share the base
  // "movie", and would later take each other's parts. (A subject's key may
  // differ from part to part, "(1/5) 45 KB", and is not held to that.) Only
  // the name asked for may replace a part (`replace`), not one it gives way to.
  const bool filekey = names.subjectkey.starts_with(kFileKey);
  auto taken = [&](const std::string& base, bool numbered, bool replace) {
    const std::string host = hostpath(resultpath(outdir, base + "." + partext));
    const bool exists = realof(sys, names, host, real);
    if (isown(names, real) || names.created.count(hashof(real)) != 0) return true;
    if (numbered && (exists || filekey) && anotherset(sys, outdir, names, base, partext[0])) return true;
    return exists && !(numbered && replace);
  };
  const bool numbered = numberedpart(partext);
  auto mapped = std::find_if(names.article.begin(), names.article.end(),
                             [&](const auto& m) { return m.first == resultname; });
  if (mapped != names.article.end() && !taken(mapped->second, numbered, true)) {
    resultname = mapped->second;
    return;
  }
  if (mapped == names.article.end() && !taken(resultname, numbered, true)) return;
  std::string base;
  // Each name tried is a file there already: the search ends.
  for (long long k = 1; k < kOtherNames; ++k)
    if (!taken(base = othername(resultname, k), numbered, false)) break;
  if (mapped != names.article.end())
    mapped->second = base;
  else
    names.article.emplace_back(resultname, base);
  resultname = base;
}

void beginresult(Sys& sys, KindIndex kind, std::span<const std::string_view> lines, const std::string& outdir,
                 std::string& partext, std::string& resultname, int& resultfile, int& count, int& unkcount,
                 ResultNames& names) {
  if (resultname.empty()) unknownname(resultname, unkcount);
  beginresultstate(partext, kind);
  ++count;
  std::string real;
  const std::string asked = resultname;
  samename(sys, outdir, partext, resultname, names, real);
  const std::string filename = resultname + "." + partext;
  showresult(sys, countfield(kKinds[kind]), count, filename);
  resultfile = kFileResult;
  const std::string path = resultpath(outdir, filename);
  // A result of the article under the new base name of those held is
  // held with them; any other puts them in place first.
  if (!(resultname != asked && resultname == names.noticebase)) putnotices(sys, names);
  names.noticebase = resultname;
  names.notices.push_back(ResultNames::Notice{kind, count, path, {}, true, false, hashof(real)});
  ResultNames::Notice& n = names.notices.back();
  std::string written;
  if (openresult(sys, outdir, path, names, written)) {
    names.created.insert(hashof(real));
    names.made.push_back(written);
    recordresult(sys, kFileResult);
    // A result that gave way to a file there already may be that file
    // again (a rerun after a run cut short, a post downloaded twice).
    if (resultname != asked) {
      const std::string other = resultpath(outdir, asked + "." + partext);
      std::string otherreal;
      if (realof(sys, names, hostpath(other), otherreal) && !isown(names, otherreal)) {
        n.samepath = other;
        comparewith(sys, kFileResult, other);
      }
    }
    if (numberedpart(partext)) recordpart(sys, outdir, names, resultname, kKinds[kind].letter);
  }
  for (std::string_view line : lines) writeline(sys, kFileResult, unstuffed(sys, line));
}

void beginnamed(Sys& sys, KindIndex kind, std::string_view nametext, std::span<const std::string_view> lines,
                const std::string& outdir, std::string& partext, std::string& resultname, int& resultfile,
                int& count, int& unkcount, ResultNames& names) {
  closeresult(sys, names, resultfile);
  resultname = getname(sys, std::string(nametext));
  beginresult(sys, kind, lines, outdir, partext, resultname, resultfile, count, unkcount, names);
}

void ownfile(Sys& sys, ResultNames& names, std::string_view name) {
  std::string real;
  realof(sys, names, hostpath(name), real);
  names.own.push_back(std::move(real));
}

// The sets of numbered parts: recorded in the set index when a part is
// opened, looked up when a later part has no name of its own.
namespace {

SetIndex& runsets(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (!names.setsread) {
    readsets(sys, resultpath(outdir, kSetIndexName), names.sets);
    names.setsread = true;
  }
  return names.sets;
}

}  // namespace

void recordpart(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter) {
  if (names.subjectcount < 2) return;
  SetIndex& sets = runsets(sys, outdir, names);
  if (recordset(sets, {letter, names.subjectcount, base, names.subjectkey})) names.setschanged = true;
}

void savesets(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (!names.setschanged) return;
  names.setschanged = false;
  writesets(sys, resultpath(outdir, kSetIndexName), names.sets);
}

const SetEntry* subjectsset(Sys& sys, const std::string& outdir, ResultNames& names) {
  if (names.subjectcount < 2) return nullptr;
  return findkey(runsets(sys, outdir, names), names.subjectkey, names.subjectcount);
}

bool anotherset(Sys& sys, const std::string& outdir, ResultNames& names, const std::string& base, char letter) {
  const SetEntry* set = findset(runsets(sys, outdir, names), base, letter);
  return set != nullptr && (set->key != names.subjectkey || set->count != names.subjectcount);
}

void opencontinuefile(Sys& sys, std::string_view textline, std::string& partext, const std::string& outdir,
                      std::string& resultname, int& resultfile, int& uucount, int& b64count, int& unkcount,
                      ResultNames& names) {
  enter(sys, "opencontinuefile");
  closeresult(sys, names, resultfile);
  // 72 or 76 characters make a BASE64 line; a UUENCODE line has other lengths.
  bool base64 = lineclassing::isbase64continuation(textline);
  // A set of the kinds a continuation part can be (yEnc parts begin with
  // a line of their own).
  const SetEntry* set = subjectsset(sys, outdir, names);
  if (set != nullptr && (set->letter == kKinds[kBase64].letter || set->letter == kKinds[kUuencode].letter)) {
    resultname = set->base;
    base64 = set->letter == kKinds[kBase64].letter;
  } else if (anotherset(sys, outdir, names, resultname, kKinds[base64 ? kBase64 : kUuencode].letter)) {
    // The result before it is a part of another post's set: under its name
    // this part would replace that set's part of the same number.
    resultname.clear();
  }
  beginresult(sys, base64 ? kBase64 : kUuencode, {&textline, 1}, outdir, partext, resultname, resultfile,
              base64 ? b64count : uucount, unkcount, names);
}

}  // namespace zem
