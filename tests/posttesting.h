// Small helpers for the tests of the post-processing: an output directory
// filled from a table, read back as a table, and a screen that records
// every write.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/testkit.h"

namespace zem::testing {

using Files = std::map<std::string, std::string>;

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
