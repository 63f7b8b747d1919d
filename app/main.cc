#include <cstring>
#include <exception>
#include <iostream>

#include "app/zemplaro.h"
#include "platform/cmdtail.h"
#include "platform/filesys.h"
#include "platform/interpreter.h"
#include "platform/replace.h"
#include "platform/terminal.h"

namespace {

// "--version" and "-h" count only as whole arguments: the options of the
// command tail are matched as plain text, and "-h" or "-v" may well stand
// inside a path.
int run(int argc, char** argv) {
  std::string tail = zem::commandtail(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "zemplaro " << zem::kVersion << '\n';
      return 0;
    }
    if (std::strcmp(argv[i], "-h") == 0) {
      tail = "HELP";
      break;
    }
  }
  zem::HostFileSystem fs;
  zem::TerminalConsole con;
  zem::TerminalKeyboard kbd;
  zem::ListingInterpreter shell(fs);
  zem::HostReplacer exec;
  zem::Outcome out = zem::zemplaro({fs, con, kbd, shell, exec}, tail);
  if (!out.message.empty()) std::cerr << out.message << '\n';
  return out.status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    // The console, if there was one, has put the terminal back on the way.
    std::cerr << "zemplaro: internal failure (" << e.what() << ")\n";
  } catch (...) {
    std::cerr << "zemplaro: internal failure\n";
  }
  return zem::kInternalFailure;
}
