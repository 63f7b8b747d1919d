/*
 * Checks a file number and its mode, then passes the work to the OpenFile kept for that number.
 * The state shared between numbers is the remembered view of one long line's head: reading sets
 * it, put recognises it by address and size, and putlong then fetches the rest from the number it
 * came from. Opening, closing or reading on that number forgets the view, so a later write cannot
 * complete a line that is gone.
 */
#include "platform/dosfiles.h"

#include <vector>

#include "platform/doscodes.h"

namespace zem {
namespace {

// The bytes appended from another file at a time.
constexpr std::size_t kAppendBlock = 1 << 20;

}  // namespace


// Failure codes are dropped here, so a caller that wants them has to close its numbers first.
DosFiles::~DosFiles() {
  for (int n = 1; n <= kMaxNumber; ++n) close(n);
}

int DosFiles::open(int num, std::string_view name, OpenMode mode, bool replacement) {
  if (!valid(num)) return kBadFileNameOrNumber;
  if (isopen(num)) return kFileAlreadyOpen;
  droplong(num);
  if (name.empty()) return kBadFileName;
  return make(num).open(hostpath(name), mode, replacement);
}

int DosFiles::openread(int num, std::string_view name) { return open(num, name, OpenMode::kRead); }
int DosFiles::openwrite(int num, std::string_view name) { return open(num, name, OpenMode::kWrite); }
int DosFiles::openreplacement(int num, std::string_view name) { return open(num, name, OpenMode::kCopy, true); }

// The source is taken by value, so a refused call destroys it.
int DosFiles::opensource(int num, std::unique_ptr<ByteSource> source, std::string_view name) {
  if (!valid(num)) return kBadFileNameOrNumber;
  if (isopen(num)) return kFileAlreadyOpen;
  if (!source) return kBadFileName;
  droplong(num);
  return make(num).opensource(std::move(source), name);
}

int DosFiles::identity(int num, FileIdentity& id) {
  OpenFile* f = opened(num);
  return f ? f->identity(id) : kBadFileNameOrNumber;
}

int DosFiles::readline(int num, std::string& line) {
  std::string_view view;
  if (int r = readline(num, view)) return r;
  line.assign(view);
  return kOk;
}

int DosFiles::readlinespill(int num, std::string_view& line) {
  OpenFile* f = opened(num);
  if (!f) return kBadFileNameOrNumber;
  if (f->writing()) return kBadFileMode;
  droplong(num);
  const int r = f->readlinespill(line);
  // There is one slot for all numbers: a long line read from number 2 displaces the one remembered
  // for number 1, whose head would then be written as plain bytes.
  if (r == kOk && f->longline()) {
    longview_ = line.data();
    longsize_ = line.size();
    longfrom_ = num;
  }
  return r;
}

int DosFiles::readrest(int num, std::string_view& piece) {
  piece = {};
  OpenFile* f = opened(num);
  if (!f) return kBadFileNameOrNumber;
  if (f->writing()) return kBadFileMode;
  return f->readrest(piece);
}

int DosFiles::atendfill(int num, bool& end) {
  OpenFile* f = opened(num);
  if (!f) return kBadFileNameOrNumber;
  if (f->writing()) return kBadFileMode;
  if (f->longline()) droplong(num);  // its rest is skipped
  return f->atendfill(end);
}

int DosFiles::readat(int num, long long offset, char* buf, std::size_t n, std::size_t& got) {
  got = 0;
  OpenFile* f = opened(num);
  return f ? f->readat(offset, buf, n, got) : kBadFileNameOrNumber;
}

int DosFiles::writebytes(int num, std::string_view bytes) { return put(num, bytes, false); }

// Reads by offset, so the line position of `from` does not move. A number open in the wrong mode
// gives 52 here, not 54. From offset 0, a file of 2500000 bytes goes across as 1048576, 1048576
// and 402848 bytes, and the next read gets 0 and ends the loop. After a failure the blocks already
// appended stay.
int DosFiles::appendfrom(int num, int from, long long offset) {
  OpenFile* in = reading(from);
  OpenFile* out = writing(num);
  if (!in || !out) return kBadFileNameOrNumber;
  std::vector<char> block(kAppendBlock);
  for (;;) {
    std::size_t got = 0;
    if (int r = in->readat(offset, block.data(), block.size(), got)) return r;
    if (got == 0) return kOk;
    if (int r = out->put(std::string_view(block.data(), got), false)) return r;
    offset += static_cast<long long>(got);
  }
}

int DosFiles::truncate(int num, long long length) {
  OpenFile* f = writing(num);
  return f ? f->truncate(length) : kBadFileNameOrNumber;
}

int DosFiles::put(int num, std::string_view bytes, bool endline) {
  // Size counts as well as address, since a shorter prefix of the head starts at the same place
  // and must go out as it is. The null test keeps an empty view, whose data() may be null, from
  // matching.
  if (longview_ && bytes.data() == longview_ && bytes.size() == longsize_) return putlong(num, endline);
  OpenFile* f = opened(num);
  if (!f) {
    // A number whose opening for writing failed still counts each write as lost.
    if (OpenFile* b = record(num); b && b->broken()) b->countlost();
    return kBadFileNameOrNumber;
  }
  if (!f->writing()) return kBadFileMode;
  return f->put(bytes, endline);
}

int DosFiles::putlong(int num, bool endline) {
  const int from = longfrom_;
  // Cleared before the first put, which could otherwise match the view again and come back here
  // without end. It also means that a second write of the same view writes the head alone.
  longview_ = nullptr;
  OpenFile& in = *files_[from];
  int r = put(num, in.longhead(), false);
  std::string_view piece;
  while (r == kOk) {
    if (int e = readrest(from, piece)) {
      // The record exists: r is kOk only after a put to `num` has succeeded.
      files_[num]->countlost();  // the line is not whole there
      return e;
    }
    if (piece.empty()) break;
    r = put(num, piece, false);
  }
  if (r == kOk && endline) r = put(num, {}, true);
  return r;
}

// When nothing is left to read this returns 0 even if `num` is not open for writing, because the
// end test comes before the first write.
int DosFiles::copylines(int num, int from) {
  std::string_view line;
  for (;;) {
    if (OpenFile* in = reading(from); in && writing(num)) {
      if (const std::string_view run = in->crlfrun(); !run.empty()) {
        if (int r = put(num, run, false)) return r;
        // Moved on only after the put succeeded, so a failed write leaves the run unread.
        in->readpast(run.size());
        continue;
      }
    }
    bool end = false;
    if (int r = atend(from, end)) return r;
    if (end) return kOk;
    if (int r = readline(from, line)) return r;
    // The view is passed on unchanged, which is what lets a long line be written whole.
    if (int r = writeline(num, line)) return r;
  }
}

int DosFiles::length(int num, long long& len) {
  OpenFile* f = opened(num);
  return f ? f->length(len) : kBadFileNameOrNumber;
}

int DosFiles::flush(int num) {
  OpenFile* f = opened(num);
  return f ? f->flush() : kBadFileNameOrNumber;
}

int DosFiles::sync(int num) {
  OpenFile* f = opened(num);
  return f ? f->sync() : kBadFileNameOrNumber;
}

int DosFiles::close(int num) {
  if (!valid(num)) return kOk;
  droplong(num);
  // Uses record, not opened, so that a number no longer open can still report the failure of an
  // earlier close behind.
  OpenFile* f = record(num);
  return f ? f->close() : kOk;
}

}  // namespace zem
