// What every procedure gets besides its own data: the platform the program
// runs on, the open files by number, the error state, and the results the
// run wrote. The run's other records (runstate.h) need none of the platform.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "core/runstate.h"
#include "platform/console.h"
#include "platform/dosfiles.h"
#include "platform/filesys.h"
#include "platform/interpreter.h"
#include "platform/keyboard.h"
#include "platform/replace.h"

namespace zem {

// What the program runs on, handed in at the entry.
struct Platform {
  FileSystem& fs;
  Console& con;
  Keyboard& kbd;
  CommandInterpreter& shell;
  ProgramReplacer& exec;
};

// The result files this run wrote or joined, by device and inode: the
// wrap-up's decoding finds them under whatever name the fix-ups gave them,
// and tells them from earlier runs' results of the same names.
struct WrittenResults {
  std::set<std::pair<unsigned long long, unsigned long long>> files;
  void add(const FileIdentity& id) {
    if (id.device != 0 || id.inode != 0) files.emplace(id.device, id.inode);
  }
  bool has(const FileIdentity& id) const {
    return (id.device != 0 || id.inode != 0) && files.count({id.device, id.inode}) != 0;
  }
};

// The run's journal of intents in the output directory (core/journal.h).
struct Journal {
  std::string path;     // host path of "zemplaro.jnl"; empty: no journal is kept
  std::string header;   // its first line, which names the working directory
  int handle = -1;      // open while the run writes entries
  long long last = 0;   // the number of the entry begun last
  long long ended = 0;  // entries whose work is complete
  long long pass = 0;   // the entry of the group-file pass under way, 0 between passes
  bool decode = false;  // the run decodes its results: passes and joins say so
};

// Everything a procedure needs besides its own arguments: the platform, the
// open files by number, the error state, the results the run wrote, and the
// journal.
struct Sys {
  explicit Sys(Platform p) : io(p), files(p.fs) {}
  Platform io;
  DosFiles files;
  ErrorState err;
  WrittenResults written;
  Journal journal;
  // What the step under way works on (a file number, or a name), so that a
  // failure that ends the run unlogged can say what it was.
  int stepfile = 0;
  std::string stepname;
  // A line for standard error once the screen is handed back.
  std::string note;
  // The error log's host path once the run knows it, kept past the reset of
  // the error settings for what is said at the end.
  std::string logname;
};

}  // namespace zem

