/*
 * Turns a dir command line into a listing file. run() cuts the line into target, options and
 * pattern, gets names from the FileSystem, filters and sorts them, and builds the whole text
 * before writeall() opens the target. A failure up to then leaves the target untouched, and a
 * target that did not exist yet is missing from its own listing.
 */
#include "platform/interpreter.h"

#include <algorithm>
#include <vector>

#include "platform/doscodes.h"
#include "platform/dosnames.h"

namespace zem {
namespace {

std::string_view extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

bool matches(std::string_view name, std::string_view pattern) {
  // The dot is checked separately: a name without one has an empty extension, which would equal
  // the empty rest of "*.".
  if (pattern.starts_with("*.")) return name.find('.') != std::string_view::npos &&
                                        extension(name) == pattern.substr(2);
  if (pattern.ends_with("*")) return name.starts_with(pattern.substr(0, pattern.size() - 1));
  return name == pattern;
}

int writeall(FileSystem& fs, const std::string& path, const std::string& text) {
  int h = -1;
  if (int r = fs.open(path, OpenMode::kWrite, h)) return r;
  // A listing is the run's own scratch file until its reader deletes it:
  // every end of the run that comes first removes it.
  fs.scratch(path, true);
  int w = text.empty() ? kOk : fs.write(h, text.data(), text.size());
  // Closed even after a failed write, whose error then wins over that of the close.
  int c = fs.close(h);
  return w != kOk ? w : c;
}

}  // namespace

int ListingInterpreter::run(std::string_view line) {
  auto redirect = line.rfind(" > ");
  if (!line.starts_with("dir") || redirect == std::string_view::npos) return kBadFileName;
  std::string target = hostpath(line.substr(redirect + 3));
  std::string_view args = line.substr(3, redirect - 3);
  bool bare = false, byext = false;
  // Each pass keeps the blank before the next word: " /b /oe c.6*" becomes " /oe c.6*", then "
  // c.6*".
  while (args.starts_with(" /")) {
    auto end = args.find(' ', 1);
    std::string_view opt = args.substr(1, end == std::string_view::npos ? args.size() : end - 1);
    if (opt == "/b") bare = true;
    else if (opt == "/oe") byext = true;
    else break;
    args.remove_prefix(1 + opt.size());
  }
  if (args.starts_with(' ')) args.remove_prefix(1);
  std::string_view pattern = args;

  std::vector<std::string> names;  // in byte order
  std::string_view prefix = pattern.ends_with("*") ? pattern.substr(0, pattern.size() - 1) : std::string_view{};
  if (int r = fs_.listfiles(names, prefix)) return r;
  // The prefix is empty for "*.EXT" and for a plain name, so those are filtered only here.
  std::erase_if(names, [&](const std::string& n) { return !pattern.empty() && !matches(n, pattern); });
  // Extensions compare as text, "610" before "64"; equal ones stay in byte order.
  if (byext)
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return extension(a) < extension(b); });

  std::string out;
  if (!bare) {
    std::string cwd;
    if (int r = fs_.getcwd(cwd)) return r;
    out += "\r\n Volume in drive C has no label\r\n Volume Serial Number is 0000-0000\r\n";
    out += " Directory of " + dospath(cwd) + "\r\n\r\n";
  }
  for (auto& n : names) out += n + "\r\n";
  if (!bare) out += "        " + std::to_string(names.size()) + " file(s)\r\n";
  return writeall(fs_, target, out);
}

}  // namespace zem
