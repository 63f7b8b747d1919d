/*
 * Runs dir into zemplaro.tmp and cuts the path from the listing's fourth line.
 */
#include "post/currdir.h"

#include "core/errortrap.h"
#include "core/text.h"
#include "platform/doscodes.h"

namespace zem {

std::string currdir(Sys& sys) {
  enter(sys, "currdir");
  std::string result;
  shell(sys, "dir > zemplaro.tmp");
  openin(sys, kFileIn, "zemplaro.tmp");
  std::string line;
  for (int i = 0; i < 4; ++i) readline(sys, kFileIn, line);
  // The path starts at the drive letter, one before the first colon, so a colon at 0 fails.
  auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0)
    fail(sys, kIllegalFunctionCall);
  else
    result = rtrim(std::string_view(line).substr(colon - 1));
  closefile(sys, kFileIn);
  deletefile(sys, "zemplaro.tmp");
  return result;
}

}  // namespace zem
