#include "core/journal.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "core/errortrap.h"
#include "core/setindex.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"

namespace zem {
namespace {

constexpr std::string_view kHeader = "zemplaro journal 1";
constexpr std::size_t kReadPiece = 64 * 1024;

// A field as written: "%" and every byte below 33 as "%" and two hex digits.
std::string escaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (unsigned char c : field) {
    if (c < 33 || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexdigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescaped(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const int hi = hexdigit(field[i + 1]), lo = hexdigit(field[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool number(std::string_view text, long long& n) {
  if (text.empty() || text.size() > 19) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

std::string absolute(Sys& sys, const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  std::string here;
  if (sys.io.fs.getcwd(here) != kOk) return host;
  if (here != "/") here += '/';
  return host.empty() || host == "." ? here : here + host;
}

// One line of a journal: its kind, entry and fields.
struct Line {
  char kind = 0;
  std::vector<std::string> f;
};

// The lines of each entry, by entry number; false when a line is not one
// the program writes (a torn last line, which a cut-short write leaves, is
// dropped).
bool parse(std::string_view text, std::string_view header, std::map<long long, std::vector<Line>>& entries) {
  const auto torn = text.rfind('\n');
  if (torn == std::string_view::npos) return false;
  text = text.substr(0, torn + 1);
  const auto first = text.find('\n');
  if (text.substr(0, first) != header) return false;
  text.remove_prefix(first + 1);
  static constexpr struct {
    char kind;
    std::size_t fields;  // after the entry number; 0 for any number from `least`
    std::size_t least;
  } kKinds[] = {{'P', 7, 0}, {'R', 1, 0}, {'S', 2, 0}, {'C', 2, 0}, {'J', 2, 0},
                {'K', 0, 4}, {'F', 3, 0}, {'D', 0, 0}, {'W', 0, 1}, {'Y', 3, 0}, {'E', 0, 0}};
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
      const auto tab = line.find('\t', at);
      parts.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    long long n = 0;
    if (parts.size() < 2 || parts[0].size() != 1 || !number(parts[1], n)) return false;
    Line l;
    l.kind = parts[0][0];
    const std::size_t given = parts.size() - 2;
    bool known = false;
    for (const auto& k : kKinds)
      if (k.kind == l.kind) known = k.fields ? given == k.fields : given >= k.least;
    if (!known) return false;
    for (std::size_t i = 2; i < parts.size(); ++i) {
      std::string field;
      if (!unescaped(parts[i], field) || field.empty()) return false;
      l.f.push_back(std::move(field));
    }
    entries[n].push_back(std::move(l));
  }
  return true;
}

bool readall(FileSystem& fs, const std::string& path, std::string& text) {
  int h = -1;
  if (fs.open(path, OpenMode::kRead, h) != kOk) return false;
  std::string piece(kReadPiece, '\0');
  bool ok = true;
  for (;;) {
    std::size_t got = 0;
    if (fs.read(h, piece.data(), piece.size(), got) != kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(piece, 0, got);
  }
  fs.close(h);
  return ok;
}

bool exists(Sys& sys, const std::string& path) { return sys.io.fs.isfile(path) == kOk; }

bool sameas(Sys& sys, const std::string& path, const std::string& dev, const std::string& ino) {
  FileIdentity id;
  long long d = 0, i = 0;
  return sys.io.fs.identity(path, id) == kOk && number(dev, d) && number(ino, i) &&
         id.device == static_cast<unsigned long long>(d) && id.inode == static_cast<unsigned long long>(i);
}

// A file the journal says may go: gone, or a failure logged.
void removegone(Sys& sys, const std::string& path) {
  const int r = sys.io.fs.remove(path);
  if (r != kOk && r != kFileNotFound && r != kPathNotFound) failon(sys, dospath(path), r);
}

void putinplace(Sys& sys, const std::string& from, const std::string& to) {
  if (int r = sys.io.fs.replace(from, to)) failon(sys, dospath(to), r);
}

const Line* find(const std::vector<Line>& lines, char kind) {
  for (const Line& l : lines)
    if (l.kind == kind) return &l;
  return nullptr;
}

void recoverpass(Sys& sys, const std::vector<Line>& lines) {
  const Line& p = lines.front();
  const std::string& group = p.f[0];
  const std::string& copy = p.f[6];
  FileIdentity now;
  const bool there = sys.io.fs.identity(group, now) == kOk;
  const Line* c = find(lines, 'C');
  if (c && there && sameas(sys, group, c->f[0], c->f[1])) {
    // The copy took the group file's place: the results go where they belong.
    for (const Line& l : lines)
      if (l.kind == 'S' && exists(sys, l.f[0])) putinplace(sys, l.f[0], l.f[1]);
    return;
  }
  long long v[5];
  for (int i = 0; i < 5; ++i)
    if (!number(p.f[1 + i], v[i])) return;
  const bool asread = there && now.device == static_cast<unsigned long long>(v[0]) &&
                      now.inode == static_cast<unsigned long long>(v[1]) && now.size == v[2] &&
                      now.mtimesec == v[3] && now.mtimensec == v[4];
  // Changed by another program since: what it holds now is not known, so
  // every result stays.
  if (!asread) return;
  // The group file holds every result of the pass still: they go, and the
  // next pass writes them as if this one had never begun.
  for (const Line& l : lines) {
    if (l.kind == 'R') removegone(sys, l.f[0]);
    if (l.kind == 'S') removegone(sys, l.f[0]);
  }
  removegone(sys, copy);
}

void recoverjoin(Sys& sys, const std::vector<Line>& lines) {
  const Line* k = find(lines, 'K');
  const Line& j = lines.front();
  if (!k) {
    // Not yet flushed: the parts are all there; the joined file is made again.
    removegone(sys, j.f[0]);
    return;
  }
  const std::string& scratch = k->f[0];
  const std::string& joined = k->f[3];
  if (exists(sys, scratch) && sameas(sys, scratch, k->f[1], k->f[2]) && !exists(sys, joined)) {
    if (int r = sys.io.fs.rename(scratch, joined)) {
      failon(sys, dospath(joined), r);
      return;
    }
  }
  // The parts go only beside the very file they were joined into.
  if (!sameas(sys, joined, k->f[1], k->f[2])) return;
  for (std::size_t i = 4; i < k->f.size(); ++i) removegone(sys, k->f[i]);
}

void recoverfix(Sys& sys, const std::vector<Line>& lines) {
  const Line& f = lines.front();
  // X.64 made room; the move of X.664 (X.u64) onto its new name is still to
  // come. While X.64 is there, the fix-up is done again from its start.
  if (exists(sys, f.f[0]) && sys.io.fs.isfile(f.f[2]) == kFileNotFound &&
      sys.io.fs.isfile(f.f[1]) == kFileNotFound) {
    if (int r = sys.io.fs.rename(f.f[0], f.f[1])) failon(sys, dospath(f.f[1]), r);
  }
}

// The results an earlier run was to decode and had not decoded, as they
// stand once its entries are finished or undone: those of a pass whose copy
// took the group file's place, the file a join made, and those it had from
// a run before it. `scratch`: the decoded file still being written or not yet under its
// name; the result it was decoded from is decoded again.
std::vector<std::string> stilltodecode(Sys& sys, const std::map<long long, std::vector<Line>>& entries,
                                       const FileIdentity& scratch) {
  // Compared as real paths: the steps name a file from different directories.
  auto real = [&](const std::string& path) {
    std::string r;
    return sys.io.fs.realpath(path, r) == kOk ? r : path;
  };
  std::set<std::string> decoded, seen;
  for (const auto& [n, lines] : entries)
    for (const Line& l : lines)
      if (l.kind == 'Y' && (scratch == FileIdentity{} || std::to_string(scratch.device) != l.f[1] ||
                            std::to_string(scratch.inode) != l.f[2]))
        decoded.insert(real(l.f[0]));
  std::vector<std::string> todo;
  auto take = [&](const std::string& path) {
    if (!exists(sys, path)) return;
    const std::string r = real(path);
    if (!decoded.count(r) && seen.insert(r).second) todo.push_back(r);
  };
  for (const auto& [n, lines] : entries) {
    const Line& first = lines.front();
    if (first.kind == 'W') {
      for (const std::string& path : first.f) take(path);
      continue;
    }
    if (!find(lines, 'D')) continue;
    if (first.kind == 'J') {
      const Line* k = find(lines, 'K');
      if (k && sameas(sys, k->f[3], k->f[1], k->f[2])) take(k->f[3]);
      continue;
    }
    if (first.kind != 'P') continue;
    const Line* c = find(lines, 'C');
    const bool replaced = c && sameas(sys, first.f[0], c->f[0], c->f[1]);
    for (const Line& l : lines) {
      if (l.kind == 'R') take(l.f[0]);
      if (l.kind == 'S' && replaced) take(l.f[1]);
    }
  }
  return todo;
}

}  // namespace

std::string journalpath(Sys& sys, std::string_view dosname) { return absolute(sys, hostpath(dosname)); }

void recoverjournal(Sys& sys, const std::string& outdir, bool decode) {
  enter(sys, "recoverjournal " + outdir);
  Journal& j = sys.journal;
  j = Journal{};
  j.decode = decode;
  std::string dir = outdir.empty() ? std::string() : hostpath(outdir);
  std::string real;
  if (sys.io.fs.realpath(dir.empty() ? "." : dir, real) != kOk) return;  // no output directory: nothing kept
  if (real != "/") real += '/';
  std::string work;
  if (sys.io.fs.realpath(".", work) != kOk) return;
  const std::string header = std::string(kHeader) + "\t" + escaped(work);
  // The listings of an earlier run's post-processing and its decoded file
  // still being written, cut short.
  FileIdentity scratch;
  if (sys.io.fs.identity(real + "zemplaro.dec", scratch) != kOk) scratch = FileIdentity{};
  for (std::string_view listing : {"zemplaro.tmp", "zemplaro.t2", "zemplaro.dec"}) {
    const std::string stale = real + std::string(listing);
    std::string target;
    // A link there is not the program's: the listing refuses to be written through it.
    if (sys.io.fs.linktarget(stale, target) == kOk && target == stale) removegone(sys, stale);
  }
  const std::string path = real + std::string(kJournalName);
  const int there = sys.io.fs.isfile(path);
  if (there == kFileNotFound) {
    j.path = path;
    j.header = header;
    return;
  }
  std::string text;
  std::map<long long, std::vector<Line>> entries;
  if (there != kOk || !readall(sys.io.fs, path, text)) {
    failon(sys, dospath(path), there != kOk ? there : kDeviceIOError);
    return;
  }
  // Created but cut short before its first line was whole: nothing announced.
  if (text.find('\n') == std::string::npos && (header + "\n").starts_with(text)) {
    removegone(sys, path);
    j.path = path;
    j.header = header;
    return;
  }
  const bool ours = text.starts_with(header + "\n");
  if (!ours || !parse(text, header, entries)) {
    // Another working directory's (it stays for its own run) or not whole:
    // not obeyed. This run keeps none.
    failon(sys, dospath(path), kDeviceIOError);
    if (ours) removegone(sys, path);
    return;
  }
  for (auto& [n, lines] : entries) {
    if (find(lines, 'E')) continue;
    switch (lines.front().kind) {
      case 'P': recoverpass(sys, lines); break;
      case 'J': recoverjoin(sys, lines); break;
      case 'F': recoverfix(sys, lines); break;
      default: break;  // an entry whose beginning is not there: nothing to go by
    }
  }
  // A set whose join was complete leaves the index of sets, should the run
  // have ended before it said so.
  SetIndex sets;
  bool forgot = false, read = false;
  for (auto& [n, lines] : entries) {
    const Line* k = find(lines, 'K');
    if (!k || k->f.size() < 5 || !sameas(sys, k->f[3], k->f[1], k->f[2])) continue;
    const std::string part = hostbase(k->f[4]);
    const auto dot = part.find('.');
    if (dot == std::string::npos || dot + 1 >= part.size()) continue;
    if (!read) readsets(sys, outdir + std::string(kSetIndexName), sets);
    read = true;
    forgot = forgetset(sets, part.substr(0, dot), part[dot + 1]) || forgot;
  }
  if (forgot) writesets(sys, outdir + std::string(kSetIndexName), sets);
  const std::vector<std::string> todo =
      decode ? stilltodecode(sys, entries, scratch) : std::vector<std::string>{};
  // What was finished or undone is on the disk before the journal goes.
  sys.io.fs.syncdir(real);
  removegone(sys, path);
  j.path = path;
  j.header = header;
  j.decode = decode;
  if (todo.empty()) return;
  // This run decodes them, and its journal keeps them until it has.
  for (const std::string& result : todo) {
    FileIdentity id;
    if (sys.io.fs.identity(result, id) == kOk) sys.written.add(id);
  }
  const long long entry = journalentry(sys);
  if (journalnote(sys, 'W', entry, {}, todo)) journalnote(sys, 'E', entry, {});
}

bool journalnote(Sys& sys, char kind, long long entry, std::initializer_list<std::string_view> fields) {
  return journalnote(sys, kind, entry, fields, {});
}

bool journalnote(Sys& sys, char kind, long long entry, std::initializer_list<std::string_view> fields,
                 const std::vector<std::string>& more) {
  Journal& j = sys.journal;
  if (j.path.empty()) return false;
  std::string line(1, kind);
  line += '\t';
  line += std::to_string(entry);
  for (std::string_view f : fields) {
    line += '\t';
    line += escaped(f);
  }
  for (std::string_view f : more) {
    line += '\t';
    line += escaped(f);
  }
  line += '\n';
  int r = kOk;
  if (j.handle < 0) {
    r = sys.io.fs.open(j.path, OpenMode::kCreate, j.handle);
    line = j.header + "\n" + line;
  }
  if (r == kOk) r = sys.io.fs.write(j.handle, line.data(), line.size());
  if (r == kOk && kind == 'E') ++j.ended;
  if (r == kOk) return true;
  // Without a journal the run goes on as it would without one.
  const std::string dosname = dospath(j.path);
  if (j.handle >= 0) sys.io.fs.close(j.handle);
  j = Journal{};
  failon(sys, dosname, r);
  return false;
}

void endjournal(Sys& sys) {
  Journal& j = sys.journal;
  if (j.handle < 0) return;
  sys.io.fs.close(j.handle);
  j.handle = -1;
  // An entry left incomplete (a join whose name could not be flushed) is the
  // next run's to finish.
  if (j.ended == j.last) removegone(sys, j.path);
}

}  // namespace zem
