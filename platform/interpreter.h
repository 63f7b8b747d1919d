// The command interpreter, as far as the program needs one: it carries out
// directory-listing command lines and writes the listing file named after
// " > " in the working directory. No shell is ever run.
//
//   dir > FILE                    a full listing; line 4 is " Directory of C:\..."
//   dir /b PATTERN > FILE         bare names, one per line, CR LF, no header
//   dir /b /oe PATTERN > FILE     the same in ascending order of extension
//
// PATTERN is "*.EXT" (every file with exactly that extension) or "NAME*"
// (every file whose name begins with NAME, whatever bytes NAME holds).
// Without "/oe" names are listed in byte order, so runs are repeatable.
#pragma once

#include <string>
#include <string_view>

#include "platform/filesys.h"

namespace zem {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Returns 0, or a DOS code when the listing file could not be written or
  // the command line is not one it knows.
  virtual int run(std::string_view cmdline) = 0;
};

class ListingInterpreter : public CommandInterpreter {
 public:
  explicit ListingInterpreter(FileSystem& fs) : fs_(fs) {}
  int run(std::string_view cmdline) override;

 private:
  FileSystem& fs_;
};

}  // namespace zem
