// Small helpers for the tests of the post-processing: an output directory
// filled from a table, read back as a table, a screen that records every
// write, and yEnc's encoding of bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit.h"

namespace zem::testing {

using Files = std::map<std::string, std::string>;

// `data` in yEnc, as encoders write it: each byte plus 42, NUL, LF, CR and
// "=" escaped as "=" and the value plus 64; no line breaks.
inline std::string yencoded(std::string_view data) {
  std::string out;
  for (char c : data) {
    const auto e = static_cast<unsigned char>(static_cast<unsigned char>(c) + 42);
    if (e == 0 || e == '\n' || e == '\r' || e == '=') {
      out += '=';
      out += static_cast<char>(e + 64);
    } else {
      out += static_cast<char>(e);
    }
  }
  return out;
}

inline void putfiles(const std::string& dir, const Files& files) {
  makedir(dir);
  for (auto& [name, content] : files) writefile(dir + "/" + name, content);
}

inline Files getfiles(const std::string& dir) {
  Files files;
  for (auto& name : listdir(dir)) files[name] = readfile(dir + "/" + name);
  return files;
}

// The screen writes in order, as "row,col:text"; the cursor's place is taken
// at the start of each write.
class RecordingScreen : public ScreenModel {
 public:
  void color(int fg) override {
    writes.push_back("colour " + std::to_string(fg));
    ScreenModel::color(fg);
  }
  void print(std::string_view text, bool newline) override {
    writes.push_back(std::to_string(row()) + "," + std::to_string(col()) + ":" + std::string(text));
    ScreenModel::print(text, newline);
  }
  std::vector<std::string> writes;
};

}  // namespace zem::testing
