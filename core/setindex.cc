/*
 * Keeps a list of sets in memory and turns it into text, one line per set, and back. The order of
 * the list matters: the newest set stands last, searches by key start from the end, and the text
 * keeps the order, so it survives saving and loading. Adding through recordset or parsesets first
 * removes an older set of the same base name and letter, so a pair occurs once. Reading and
 * writing both use file number kFileSets and close it again, so neither may run while that number
 * is in use.
 */
#include "core/setindex.h"

#include <algorithm>

#include "core/errortrap.h"
#include "core/kinds.h"
#include "platform/doscodes.h"
#include "platform/dosnames.h"

namespace zem {
namespace {

// Begins with "#", so parsesets passes over it when the file is read back.
constexpr std::string_view kNote = "# zemplaro set index: kind, count, base name, subject key";
constexpr char kHex[] = "0123456789ABCDEF";

// Takes an unsigned char on purpose: as a signed char, a byte from 0x80 up would be negative and
// count as a control byte. "%" is in the set so that decoding is unambiguous.
bool escaped(unsigned char c) { return c < 0x20 || c == '%' || c == 0x7f; }

void putescaped(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!escaped(c)) {
      out += ch;
      continue;
    }
    out += '%';
    // High digit first: a tab (0x09) becomes "%09", a "%" (0x25) becomes "%25".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

// Lower case digits are accepted too, though putescaped writes upper case. -1 means no hex digit.
int hexvalue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of an escaped field; false when it is not one (a bare control
// byte, a "%" without two hex digits).
bool unescape(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c != '%') {
      if (escaped(c)) return false;
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: "%4" has size 2, and 0 + 2 >= 2 refuses it.
    if (i + 2 >= field.size()) return false;
    const int hi = hexvalue(field[i + 1]);
    const int lo = hexvalue(field[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// One line of the index as a set; false when it reads as none.
bool parseline(std::string_view line, SetEntry& set) {
  std::string_view field[4];
  for (int f = 0; f < 3; ++f) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    field[f] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  // The rest of the line is the key, further tabs included; unescape then refuses it, since a bare
  // tab is a control byte.
  field[3] = line;
  if (field[0].size() != 1 || kindofletter(field[0][0]) == nullptr) return false;
  // Two digits at most keep the count to 99 and the sum below from overflowing.
  if (field[1].empty() || field[1].size() > 2) return false;
  int count = 0;
  for (char c : field[1]) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  if (count < 2) return false;
  set.letter = field[0][0];
  set.count = count;
  // The checks run on the decoded name, so a dot written as "%2E" is refused as well.
  if (!unescape(field[2], set.base) || set.base.empty() || set.base.find('.') != std::string::npos) return false;
  return unescape(field[3], set.key);
}

}  // namespace

// The pointer leads into the vector: adding or removing a set makes it invalid.
SetEntry* findset(SetIndex& index, std::string_view base, char letter) {
  for (SetEntry& s : index.sets)
    if (s.letter == letter && s.base == base) return &s;
  return nullptr;
}

const SetEntry* findkey(const SetIndex& index, std::string_view key, int count) {
  for (auto s = index.sets.rbegin(); s != index.sets.rend(); ++s)
    if (s->count == count && s->key == key) return &*s;
  return nullptr;
}

// An unchanged set that is not the last one is still moved to the end and reported as a change, so
// that findkey prefers it from now on. `set` must not refer to an entry of `index`, as that entry
// may be erased before it is copied.
bool recordset(SetIndex& index, const SetEntry& set) {
  SetEntry* old = findset(index, set.base, set.letter);
  if (old != nullptr && old->count == set.count && old->key == set.key && old == &index.sets.back()) return false;
  if (old != nullptr) forgetset(index, set.base, set.letter);
  index.sets.push_back(set);
  return true;
}

bool forgetset(SetIndex& index, std::string_view base, char letter) {
  return std::erase_if(index.sets, [&](const SetEntry& s) { return s.letter == letter && s.base == base; }) != 0;
}

std::string settext(const SetIndex& index) {
  std::string text(kNote);
  text += "\r\n";
  for (const SetEntry& s : index.sets) {
    text += s.letter;
    text += '\t';
    text += std::to_string(s.count);
    text += '\t';
    putescaped(text, s.base);
    text += '\t';
    putescaped(text, s.key);
    text += "\r\n";
  }
  return text;
}

void parsesets(std::string_view text, SetIndex& index) {
  SetEntry set;
  while (!text.empty()) {
    // Without a line end, the rest of the text is taken as the last line.
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#') || !parseline(line, set)) continue;
    // When two lines name the same set, the later one wins and takes its place at the end.
    forgetset(index, set.base, set.letter);
    index.sets.push_back(set);
  }
}

void readsets(Sys& sys, const std::string& path, SetIndex& index) {
  index.sets.clear();
  // No index yet (or no output directory): no set recorded.
  if (nothingat(sys, path)) return;
  if (!openin(sys, kFileSets, path)) return;
  std::string line;
  while (!atend(sys, kFileSets)) {
    if (!readline(sys, kFileSets, line)) break;
    // parsesets adds to the index without clearing it, so it can be fed line by line.
    parsesets(line, index);
  }
  closefile(sys, kFileSets);
}

bool writesets(Sys& sys, const std::string& path, const SetIndex& index) {
  if (index.sets.empty()) {
    if (nothingat(sys, path)) return true;
    return deletefile(sys, path);
  }
  std::string copy = path;
  copy.back() = '$';  // "zemplaro.se$"
  resetlost(sys, kFileSets);
  if (!openreplacement(sys, kFileSets, copy)) return false;
  const std::string text = settext(index);
  std::string_view rest = text;
  while (!rest.empty()) {
    // A line end is always found: settext closes each line with one, and CR and LF inside a field
    // are escaped.
    const auto end = rest.find("\r\n");
    writeline(sys, kFileSets, rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  closefile(sys, kFileSets);
  // Not flushed: an index lost to a power cut leaves its sets without a
  // count, which the joins know how to handle; no part depends on it.
  if (!nonelost(sys, kFileSets)) {
    deletefile(sys, copy);
    return false;
  }
  if (replacefile(sys, copy, path)) return true;
  deletefile(sys, copy);
  return false;
}

}  // namespace zem
