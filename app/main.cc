#include <iostream>

#include "app/zemplaro.h"
#include "platform/cmdtail.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  zem::HostFileSystem fs;
  zem::TerminalConsole con;
  zem::TerminalKeyboard kbd;
  zem::ListingInterpreter shell(fs);
  zem::HostReplacer exec;
  zem::Outcome out = zem::zemplaro({fs, con, kbd, shell, exec}, zem::commandtail(argc, argv));
  if (!out.message.empty()) std::cerr << out.message << '\n';
  return out.status;
}
