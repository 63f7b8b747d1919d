// The byte rules of DOS names and texts that every layer shares: the
// separators of a path, a drive letter, decimal digits and letter case.
// Texts are code page 437 bytes; only the ASCII letters and digits count.
#pragma once

#include <cstddef>
#include <string_view>

namespace zem {

// "\" and, as the host writes it, "/".
inline constexpr bool isseparator(char c) { return c == '\\' || c == '/'; }

inline constexpr bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive letter and its colon ("C:"), and a name that begins with them.
inline constexpr bool isdrive(char letter, char colon) { return isletter(letter) && colon == ':'; }
inline constexpr bool hasdrive(std::string_view name) { return name.size() >= 2 && isdrive(name[0], name[1]); }

inline constexpr bool isdigit(char c) { return c >= '0' && c <= '9'; }

// a to z become A to Z; every other byte stays.
inline constexpr char upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A to Z become a to z; every other byte stays.
inline constexpr char downcase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `s` begins with `prefix` (written in lower case) in any letter case.
inline constexpr bool startsnocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (downcase(s[i]) != prefix[i]) return false;
  return true;
}

}  // namespace zem
