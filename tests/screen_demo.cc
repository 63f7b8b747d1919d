// Draws the status box with a few values and the closing box on the terminal
// of standard output, waits for a key at the closing box and ends. With
// "status" it stops after the status box and its values.
#include <cstring>

#include "core/errortrap.h"
#include "platform/filesys.h"
#include "platform/interpreter.h"
#include "platform/replace.h"
#include "platform/terminal.h"
#include "screen/fields.h"
#include "screen/screens.h"

int main(int argc, char** argv) {
  using namespace zem;
  HostFileSystem fs;
  TerminalConsole con;
  TerminalKeyboard kbd;
  ListingInterpreter shell(fs);
  HostReplacer exec;
  Sys sys{Platform{fs, con, kbd, shell, exec}};

  statusscreen(sys);
  printat(sys, kGroupNameField.row, kGroupNameField.col, "ALT.BINARIES.TEST");
  printat(sys, kSizeField.row, kSizeField.col, " 123456 ");
  printat(sys, kPositionField.row, kPositionField.col, " 123456 ");
  printat(sys, kMessageField.row, kMessageField.col, " 42 ");
  printat(sys, kUuencodeField.row, kUuencodeField.col, " 1 pic.uue");
  color(sys, kBrown);
  printat(sys, kNoteLine.row, kNoteLine.col, "Cleaning up.");
  if (argc > 1 && std::strcmp(argv[1], "status") == 0) {
    con.release();
    return 0;
  }
  finishscreen(sys);
  con.release();
  return 0;
}
