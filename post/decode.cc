#include "post/decode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/errortrap.h"
#include "core/journal.h"
#include "core/kinds.h"
#include "core/text.h"
#include "platform/dosnames.h"
#include "platform/dostext.h"
#include "post/decoders.h"
#include "screen/fields.h"

namespace zem {
namespace {

// The decoded file is written under this name and renamed when complete.
constexpr std::string_view kScratch = "zemplaro.dec";
// Decoded bytes go to the file in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;
// The note line's width inside the status box (columns 8 to 66).
constexpr std::size_t kNoteWidth = 59;
// The most bytes of a name a decoded file takes (the host's limit is 255).
constexpr std::size_t kNameMax = 200;
// The most header lines of a MIME part that are read for its name.
constexpr std::size_t kHeaderMax = 200;

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = downcase(c);
  return out;
}

// Whether a line holds only blanks (and a stray CR).
bool emptyline(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

std::string_view rtrimline(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A line that begins a header field: a name of printable characters, then ":".
bool headerline(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return c > ' ' && c < 127; });
}

// What a decoder makes of a result.
enum class Outcome {
  kDecoded,  // every check held: the scratch file holds the attachment
  kFailed,   // a check failed: `what` says which, `code` the failure's code
  kLeft,     // not an encoding decoded here (a MIME part in quoted-printable)
  kBroken,   // a read or write failed, already trapped
};

// The decoding of one result: its lines in, the attachment's bytes out.
struct Decoding {
  explicit Decoding(Sys& s) : sys(s) {}
  Sys& sys;
  // The bytes decoded and not yet written: buf[0, used).
  std::vector<char> buf;
  std::size_t used = 0;
  long long lineno = 0;
  std::string given;  // the attachment's own name, as it gives it
  std::string what;   // the check that failed
  int code = 0;
  // yEnc: the CRC of the bytes decoded before buf[crcfrom].
  bool crcing = false;
  std::uint32_t crc = 0;
  std::size_t crcfrom = 0;

  // The next line of the result; false at its end or when the read failed.
  bool next(std::string_view& line) {
    if (atend(sys, kFileIn)) return false;
    if (!readline(sys, kFileIn, line)) {
      broken = true;
      return false;
    }
    ++lineno;
    return true;
  }
  bool longline() const { return zem::longline(sys, kFileIn); }
  // Room for `n` more bytes after those decoded.
  char* room(std::size_t n) {
    if (used + n > buf.size()) buf.resize(used + n + kPiece);
    return buf.data() + used;
  }
  // Writes out what is decoded once there is a piece of it.
  bool spill(bool all = false) {
    if (used < kPiece && !all) return true;
    takecrc();
    if (used != 0 && !writebytes(sys, kFileCopy, std::string_view(buf.data(), used))) broken = true;
    if (!nonelost(sys, kFileCopy)) broken = true;
    used = 0;
    crcfrom = 0;
    return !broken;
  }
  void takecrc() {
    if (!crcing) return;
    crc = crc32of(crc, std::string_view(buf.data() + crcfrom, used - crcfrom));
    crcfrom = used;
  }
  Outcome failed(int failcode, std::string text) {
    code = failcode;
    what = std::move(text);
    return Outcome::kFailed;
  }
  Outcome at(int failcode, const std::string& text) { return failed(failcode, "line " + digits(lineno) + ": " + text); }
  bool broken = false;
};

// The codes a failed check is logged with.
constexpr int kNoEnd = kInputPastEnd;  // 62: the data stops before its end
constexpr int kBadLength = 59;         // "Bad record length": a line or a size that disagrees
constexpr int kBadData = 13;           // "Type mismatch": a character or a CRC that does not fit

// --- UUENCODE ----------------------------------------------------------------

Outcome uudecode(Decoding& d) {
  std::string_view line;
  if (!d.next(line) || !uubeginline(line)) return d.broken ? Outcome::kBroken : d.failed(kBadData, "no begin line");
  d.given = uubeginname(line);
  while (d.next(line)) {
    if (uuendline(line)) return d.spill(true) ? Outcome::kDecoded : Outcome::kBroken;
    if (d.longline()) return d.at(kBadLength, "too long for UUENCODE");
    std::size_t n = 0;
    const UuStatus s = uudecodeline(line, d.room(line.size()), n);
    d.used += n;
    if (s == UuStatus::kBadLength)
      return d.at(kBadLength, "its length does not agree with its length character");
    if (s == UuStatus::kBadChar) return d.at(kBadData, "a character outside UUENCODE");
    if (!d.spill()) return Outcome::kBroken;
  }
  return d.broken ? Outcome::kBroken : d.failed(kNoEnd, "no end line");
}

// --- BASE64 ------------------------------------------------------------------

std::string mimename(const std::vector<std::string>& header) {
  const std::vector<HeaderField> fields = unfold(header);
  std::string name;
  if (const std::string* cd = headerfield(fields, "Content-Disposition"); cd && mimeparam(*cd, "filename", name))
    return name;
  if (const std::string* ct = headerfield(fields, "Content-Type"); ct && mimeparam(*ct, "name", name)) return name;
  return {};
}

// Whether a line after the part's end looks like more of its data: BASE64
// characters only, and as long as encoders make their lines (a short word of
// a signature or an epilogue is no data).
bool looksbase64(std::string_view line) {
  line = rtrimline(line);
  return line.size() >= 20 && Base64Decoder::alphabetonly(line);
}

Outcome b64decode(Decoding& d) {
  std::string_view line;
  std::vector<std::string> header;
  bool named = false;  // the header names the part's encoding
  bool first = true;
  Base64Decoder b64;
  bool data = false;
  while (d.next(line)) {
    if (first && headerline(line)) {
      // The part's header, up to its empty line.
      do {
        if (emptyline(line)) break;
        if (header.size() < kHeaderMax) header.emplace_back(line);
      } while (d.next(line));
      const std::vector<HeaderField> fields = unfold(header);
      if (const std::string* cte = headerfield(fields, "Content-Transfer-Encoding")) {
        if (mimevalue(*cte) != "base64") return Outcome::kLeft;
        named = true;
      }
      d.given = mimename(header);
      first = false;
      continue;
    }
    first = false;
    if (line.substr(0, 2) == "--") {
      // A boundary: the part ends. Data after it (parts joined with a
      // signature "-- " between them) would be lost from the decoded file.
      while (d.next(line))
        if (looksbase64(line)) return d.at(kBadData, "BASE64 data after the end of the part");
      break;
    }
    if (d.longline()) {
      // A line of more than a buffer's length: its head, then its rest in pieces.
      std::string_view piece = line;
      do {
        std::size_t n = 0;
        const Base64Decoder::Status st = b64.feed(piece, d.room(Base64Decoder::room(piece.size())), n);
        d.used += n;
        if (st != Base64Decoder::kFed) return d.at(kBadData, "not BASE64");
        data = true;
        if (!d.spill()) return Outcome::kBroken;
        if (!readrest(d.sys, kFileIn, piece)) return Outcome::kBroken;
      } while (!piece.empty());
      continue;
    }
    line = rtrimline(line);
    if (line.empty()) continue;
    std::size_t n = 0;
    const Base64Decoder::Status st = b64.feed(line, d.room(Base64Decoder::room(line.size())), n);
    d.used += n;
    switch (st) {
      case Base64Decoder::kFed:
        break;
      case Base64Decoder::kBadChar:
        // A part whose header names no encoding and whose first line is no
        // BASE64 is in another encoding.
        if (!data && !named) return Outcome::kLeft;
        return d.at(kBadData, "a character outside BASE64");
      case Base64Decoder::kBadPadding:
        return d.at(kBadData, "padding inside the data");
      case Base64Decoder::kAfterEnd:
        return d.at(kBadData, "data after the padding");
    }
    data = true;
    if (!d.spill()) return Outcome::kBroken;
  }
  if (d.broken) return Outcome::kBroken;
  if (!data) return Outcome::kLeft;
  if (!b64.complete()) return d.failed(kNoEnd, "the data ends inside a group of four");
  return d.spill(true) ? Outcome::kDecoded : Outcome::kBroken;
}

// --- yEnc --------------------------------------------------------------------

std::string hex8(std::uint32_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

Outcome ydecode(Decoding& d) {
  d.crcing = true;
  std::string_view line;
  bool inpart = false, multi = false, anycrc = false, wholecrc = false;
  long long parts = 0, partno = 0, lastpart = 0, size = -1, total = -1, partbegin = -1, partend = -1;
  long long written = 0, partstart = 0;  // bytes decoded in all, and before this part
  std::uint32_t whole = 0, want = 0;
  while (d.next(line)) {
    const YLine y = yline(line);
    if (y.bad) return d.at(kBadData, "a number that is none");
    if (!inpart) {
      if (y.kind != YLine::kBegin) continue;  // text between the parts
      if (parts == 0) {
        multi = y.part >= 1;
        size = y.size;
        total = y.total;
        if (y.hasname) d.given = y.name;
      } else if (!multi || y.part != lastpart + 1) {
        return d.at(kBadData, "part " + digits(y.part) + " after part " + digits(lastpart));
      }
      inpart = true;
      partno = y.part;
      partbegin = partend = -1;
      d.takecrc();
      d.crc = 0;
      partstart = written;
      continue;
    }
    switch (y.kind) {
      case YLine::kBegin:
        return d.at(kNoEnd, "=ybegin before the =yend of the part before");
      case YLine::kPart:
        partbegin = y.begin;
        partend = y.end;
        if (partbegin != partstart + 1)
          return d.at(kBadLength, "part begins at " + digits(partbegin) + ", not at " + digits(partstart + 1));
        continue;
      case YLine::kEnd: {
        d.takecrc();
        const long long got = written - partstart;
        if (y.size != got) return d.at(kBadLength, digits(got) + " bytes, =yend says size=" + digits(y.size));
        if (partbegin >= 0 && partend - partbegin + 1 != got)
          return d.at(kBadLength, digits(got) + " bytes, =ypart says " + digits(partend - partbegin + 1));
        if (y.haspcrc32 && y.pcrc32 != d.crc)
          return d.at(kBadData, "CRC " + hex8(d.crc) + ", =yend says pcrc32=" + hex8(y.pcrc32));
        if (!multi && y.hascrc32 && y.crc32 != d.crc)
          return d.at(kBadData, "CRC " + hex8(d.crc) + ", =yend says crc32=" + hex8(y.crc32));
        if (multi && y.hascrc32) {
          wholecrc = true;
          want = y.crc32;
        }
        anycrc = anycrc || y.haspcrc32 || y.hascrc32;
        whole = parts == 0 ? d.crc : static_cast<std::uint32_t>(::crc32_combine(whole, d.crc, got));
        ++parts;
        lastpart = partno;
        inpart = false;
        continue;
      }
      case YLine::kNone:
        break;
    }
    if (d.longline()) return d.at(kBadLength, "too long for yEnc");
    std::size_t n = 0;
    if (!ydecodeline(line, d.room(line.size()), n)) return d.at(kBadData, "an escape at the end of the line");
    d.used += n;
    written += static_cast<long long>(n);
    if (!d.spill()) return Outcome::kBroken;
  }
  if (d.broken) return Outcome::kBroken;
  if (inpart) return d.failed(kNoEnd, "no =yend line");
  if (parts == 0) return d.failed(kNoEnd, "no =ybegin line");
  if (size >= 0 && written != size)
    return d.failed(kBadLength, digits(written) + " bytes, =ybegin says size=" + digits(size));
  if (total > 0 && parts != total)
    return d.failed(kBadLength, digits(parts) + " parts, =ybegin says total=" + digits(total));
  if (wholecrc && want != whole) return d.failed(kBadData, "CRC " + hex8(whole) + ", =yend says crc32=" + hex8(want));
  if (!anycrc) return d.failed(kBadData, "no crc32");
  return d.spill(true) ? Outcome::kDecoded : Outcome::kBroken;
}

// --- the step ------------------------------------------------------------------

// The kind whose single or joined results have the name's extension, or
// kKindCount.
KindIndex kindof(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kKindCount;
  const std::string_view ext = name.substr(dot + 1);
  for (int k = 0; k < kKindCount; ++k)
    if (ext == kKinds[k].single) return static_cast<KindIndex>(k);
  return kKindCount;
}

// A name the run keeps for its own files, or that its next runs would take
// for one of theirs.
bool ownname(std::string_view name, const std::string& realdir, const ResultNames& names) {
  const std::string low = lowered(name);
  if (low.rfind("zemplaro.", 0) == 0 || low.rfind("zzzzzzzz.", 0) == 0) return true;
  if (low.size() >= 4 && low.compare(low.size() - 4, 4, ".$$$") == 0) return true;
  const std::string real = realdir + (realdir == "/" ? "" : "/") + std::string(name);
  return std::find(names.own.begin(), names.own.end(), real) != names.own.end();
}

void shownote(Sys& sys, std::string_view text) {
  printat(sys, kNoteLine.row, kNoteLine.col, std::string(kNoteWidth, ' '));
  if (!text.empty()) printat(sys, kNoteLine.row, kNoteLine.col, text.substr(0, kNoteWidth));
}

// Gives the complete scratch file its name: the first of `name`, its other
// names, that is free and none of the run's own. Whether it has one. The
// journal's entry `entry` says first that `result` is decoded into the
// scratch: should the run end before the scratch has its name, the next run
// finds that very file there and decodes the result again.
bool place(Sys& sys, const std::string& name, const std::string& realdir, const ResultNames& names,
           long long entry, const std::string& result) {
  FileIdentity id;
  if (pathidentity(sys, std::string(kScratch), id))
    journalnote(sys, 'Y', entry, {journalpath(sys, result), std::to_string(id.device), std::to_string(id.inode)});
  for (long long k = 0; k < kOtherNames; ++k) {
    const std::string to = k == 0 ? name : takenname(name, k);
    if (ownname(to, realdir, names)) continue;
    bool taken = false;
    if (renamefile(sys, kScratch, to, taken)) {
      keepscratch(sys, kScratch);
      return true;
    }
    if (!taken) break;
  }
  deletefile(sys, kScratch);
  return false;
}

// Decodes one result; whether a decoded file was written (the journal's
// entry `entry` then says so).
bool decodeone(Sys& sys, const std::string& name, KindIndex kind, const std::string& realdir, const ResultNames& names,
               const std::string& procname, long long entry) {
  shownote(sys, "Decoding: " + name);
  if (!openin(sys, kFileIn, name)) return false;
  resetlost(sys, kFileCopy);
  if (!openout(sys, kFileCopy, kScratch)) {
    closefile(sys, kFileIn);
    return false;
  }
  // Removed, should the run be cut short, until it has its name.
  holdscratch(sys, kScratch);
  Decoding d(sys);
  d.buf.resize(2 * kPiece);
  Outcome r = Outcome::kBroken;
  switch (kind) {
    case kUuencode: r = uudecode(d); break;
    case kBase64: r = b64decode(d); break;
    case kYenc: r = ydecode(d); break;
    case kKindCount: break;
  }
  closefile(sys, kFileIn);
  closefile(sys, kFileCopy);
  if (r == Outcome::kDecoded && !nonelost(sys, kFileCopy)) r = Outcome::kBroken;
  if (r != Outcome::kDecoded) {
    deletefile(sys, kScratch);
    if (r == Outcome::kFailed) {
      enter(sys, "decode " + name + ": " + d.what);
      fail(sys, d.code);
      enter(sys, procname);
    }
    return false;
  }
  std::string target = decodedname(d.given);
  if (target.empty()) target = name.substr(0, name.rfind('.')) + ".bin";
  return place(sys, target, realdir, names, entry, name);
}

}  // namespace

std::string decodedname(std::string_view given) {
  const std::size_t sep = given.find_last_of("/\\");
  if (sep != std::string_view::npos) given.remove_prefix(sep + 1);
  if (given.size() >= 2 && given[1] == ':' && ((given[0] | 0x20) >= 'a' && (given[0] | 0x20) <= 'z'))
    given.remove_prefix(2);
  std::string name;
  for (char c : given) {
    const auto u = static_cast<unsigned char>(c);
    name.push_back(u < 32 || u == 127 ? '_' : c);
  }
  const auto notblank = [](char c) { return c != ' '; };
  name.erase(name.begin(), std::find_if(name.begin(), name.end(), notblank));
  name.erase(std::find_if(name.rbegin(), name.rend(), notblank).base(), name.end());
  if (name.size() > kNameMax) {
    // Cut before the extension, and not inside a UTF-8 sequence.
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    std::size_t keep = kNameMax - ext.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
    while (keep > 0 && name[keep - 1] == ' ') --keep;
    name = name.substr(0, keep) + ext;
  }
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; })) return {};
  // A name the fix-ups or joins would take for a result: "x.uue", "x.u01", "x.664".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = lowered(std::string_view(name).substr(dot + 1));
    for (const ResultKind& k : kKinds) {
      const bool partlike = ext.size() == 3 && ext[0] == k.letter && digit(ext[1]) && digit(ext[2]);
      if (partlike || ext == k.single) {
        name += ".bin";
        break;
      }
    }
  }
  return name;
}

std::string takenname(std::string_view name, long long k) {
  std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + "~" + digits(k) + std::string(name.substr(dot));
}

void decoderesults(Sys& sys, std::string& outdir, std::string& workdir, const ResultNames& names) {
  const std::string procname = "decode " + outdir + " " + workdir;
  enter(sys, procname);
  if (!changedir(sys, outdir)) return;
  std::vector<std::string> files;
  listfiles(sys, files);
  std::string realdir;
  if (!realhost(sys, ".", realdir)) realdir = ".";
  bool shown = false, decoded = false;
  // The journal says which results are decoded, so that a run cut short
  // leaves the others to the next run and decodes none twice.
  const long long entry = journalentry(sys);
  for (const std::string& name : files) {
    const KindIndex kind = kindof(name);
    if (kind == kKindCount) continue;
    FileIdentity id;
    if (!pathidentity(sys, name, id) || !sys.written.has(id)) continue;
    if (decodeone(sys, name, kind, realdir, names, procname, entry))
      decoded = true;
    else
      journalnote(sys, 'Y', entry, {journalpath(sys, name), "0", "0"});
    shown = true;
  }
  journalnote(sys, 'E', entry, {});
  // What was decoded is on the disk, its names too, once the step is done.
  if (decoded && flushall(sys, "")) flushdir(sys, "");
  changedir(sys, workdir);
  // The note line goes back to what the rest of the post-processing shows.
  if (shown) {
    color(sys, kBrown);
    shownote(sys, "Cleaning up.");
  }
}

}  // namespace zem
