/*
 * Converts and splits path names purely as text, without asking the host whether they exist.
 */
#include "platform/dosnames.h"

#include "platform/dostext.h"

namespace zem {

std::string hostpath(std::string_view dos) {
  std::string out;
  if (hasdrive(dos)) {
    // Without this, "C:" would lose both characters and come out empty.
    if (dos.size() == 2) return "/";
    dos.remove_prefix(2);
  }
  out.reserve(dos.size());
  for (char c : dos) out.push_back(isseparator(c) ? '/' : c);
  return out;
}

std::string dospath(std::string_view host) {
  std::string out = "C:";
  for (char c : host) out.push_back(c == '/' ? '\\' : c);
  if (out.size() == 2) out.push_back('\\');
  return out;
}

std::string hostdir(std::string_view host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at 0 is kept: "/a" gives "/", while "/a/b" gives "/a".
  return std::string(host.substr(0, slash == 0 ? 1 : slash));
}

std::string hostbase(std::string_view host) {
  const std::size_t slash = host.rfind('/');
  // A path ending in a slash gives an empty name.
  return std::string(slash == std::string_view::npos ? host : host.substr(slash + 1));
}

}  // namespace zem
