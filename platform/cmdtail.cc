/*
 * Joins the arguments from argv[1] on, then strips and capitalises the joined text.
 */
#include "platform/cmdtail.h"

#include "platform/dostext.h"

namespace zem {

std::string commandtail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // A tail of nothing but blanks is erased whole.
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size() : tail.find_first_not_of(' '));
  for (char& c : tail) c = upcase(c);
  return tail;
}

}  // namespace zem
