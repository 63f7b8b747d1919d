// Scratch directories beside a group file that a presort which kept its
// articles in files of their own left there when it was killed.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/errortrap.h"
#include "platform/dosnames.h"
#include "platform/dostext.h"
#include "presort/stale.h"

namespace zem {
namespace {

// Nothing changed in a directory for this long: no run works in it.
constexpr long long kStaleSeconds = 60 * 60;

bool digits(std::string_view s) {
  for (char c : s)
    if (!isdigit(c)) return false;
  return !s.empty();
}

bool isscratchdir(std::string_view name) {
  return name.size() == 12 && name.starts_with("zzzzzzzz.") && digits(name.substr(9));
}

// The names of the files the presort kept in its scratch directory.
bool isscratchfile(std::string_view name) {
  if (name == "zzzzzzzz.zzz" || name == "zzzzzzzz.new") return true;
  return name.size() > 4 && name.ends_with(".tmp") && name[0] != '0' && digits(name.substr(0, name.size() - 4));
}

}  // namespace

// Traps nothing: this is tidying up, not a step of the presort, and a
// failure in it leaves things as they are and is no failure of the run.
void removestale(Sys& sys, const std::string& groupname) {
  const std::string dir = hostdir(hostpath(groupname));
  std::vector<DirEntry> found;
  if (!hostentries(sys, dir, "zzzzzzzz.", found)) return;
  const long long now = static_cast<long long>(std::time(nullptr));
  std::vector<DirEntry> inside;
  for (const DirEntry& d : found) {
    if (d.kind != DirEntry::kDirectory || !isscratchdir(d.name) || now - d.mtimesec < kStaleSeconds) continue;
    const std::string path = dir + "/" + d.name;
    if (!hostentries(sys, path, "", inside)) continue;
    bool ours = true;
    for (const DirEntry& f : inside)
      ours = ours && f.kind == DirEntry::kFile && isscratchfile(f.name) && now - f.mtimesec >= kStaleSeconds;
    if (!ours) continue;
    for (const DirEntry& f : inside) removehost(sys, path + "/" + f.name);
    rmdirhost(sys, path);
  }
}

}  // namespace zem
