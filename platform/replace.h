// Program replacement: the running program becomes another executable.
#pragma once

#include <string>
#include <vector>

namespace zem {

class ProgramReplacer {
 public:
  virtual ~ProgramReplacer() = default;
  // Replaces the process by the executable at `hostpath` (no shell). Returns
  // only when that failed, with a DOS code (53 missing, 70 not executable).
  virtual int replace(const std::string& hostpath) = 0;
};

class HostReplacer : public ProgramReplacer {
 public:
  int replace(const std::string& hostpath) override;
};

}  // namespace zem
