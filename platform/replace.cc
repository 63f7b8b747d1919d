#include "platform/replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/doscodes.h"

namespace zem {

int HostReplacer::replace(const std::string& hostpath) {
  // The host would start the program named by the name's part before a NUL.
  if (hostpath.empty() || hostpath.find('\0') != std::string::npos) return kBadFileName;
  struct stat st;
  if (::stat(hostpath.c_str(), &st) != 0) return kFileNotFound;
  if (!S_ISREG(st.st_mode) || ::access(hostpath.c_str(), X_OK) != 0) return kPermissionDenied;
  char* argv[] = {const_cast<char*>(hostpath.c_str()), nullptr};
  ::execv(hostpath.c_str(), argv);
  return errno == ENOENT ? kFileNotFound : kPermissionDenied;
}

}  // namespace zem
