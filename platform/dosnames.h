// DOS names on the host: "\" or "/" separate, "C:\" (any drive letter) names
// the host root.
#pragma once

#include <string>
#include <string_view>

namespace zem {

// The host path of a DOS name: separators become "/", a leading drive letter
// with colon and separator (or a drive letter and colon alone) the host root,
// a drive letter and colon before a relative name is dropped.
std::string hostpath(std::string_view dosname);
// The DOS form of a host path: drive C:, "\" separators.
std::string dospath(std::string_view host);
// The directory a host path lies in ("." for a bare name, "/" for a name in
// the root), and the path's last name.
std::string hostdir(std::string_view host);
std::string hostbase(std::string_view host);

}  // namespace zem
