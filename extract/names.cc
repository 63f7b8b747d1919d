// Attachment names and the result files they lead to.
#include "extract/names.h"

#include "core/errortrap.h"
#include "core/text.h"
#include "platform/dostext.h"

namespace zem {
namespace {

// How many leading characters of a path fix where it starts: a drive and
// the separators after it, or the leading separators.
std::size_t anchorlength(std::string_view a, std::string_view b) {
  auto at = [&](std::size_t i) { return i < a.size() ? a[i] : b[i - a.size()]; };
  const std::size_t n = a.size() + b.size();
  std::size_t i = 0;
  if (n >= 2 && isdrive(at(0), at(1))) i = 2;
  while (i < n && isseparator(at(i))) ++i;
  return i;
}

}  // namespace

std::string getname(Sys& sys, const std::string& nametext) {
  std::string procname = "getname(";
  procname += nametext;
  procname += ')';
  enter(sys, procname);
  std::string_view name = nametext;
  const std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    name = name.substr(0, dot);
  } else if (!name.empty() && name.back() == '"') {
    name.remove_suffix(1);
  }
  // A name that carries a directory ("docs/readme.txt", "C:\\dos\\x.exe")
  // names its file by the last part: a result lands in the output directory
  // itself, never in a directory of it that may not be there.
  if (const std::size_t sep = name.find_last_of("/\\:"); sep != std::string_view::npos) name.remove_prefix(sep + 1);
  name = ltrim(name);
  if (name.size() > 8) name = name.substr(name.size() - 8);
  return std::string(name);
}

std::string resultpath(std::string_view outdir, std::string_view filename) {
  // Only the part of the path that the output directory leaves open can be
  // taken over: strip from the file name whatever would extend the anchor.
  while (!filename.empty() && anchorlength(outdir, filename) > outdir.size())
    filename.remove_prefix(hasdrive(filename) ? 2 : 1);
  std::string path(outdir);
  path += filename;
  return path;
}

}  // namespace zem
