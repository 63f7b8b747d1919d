// The line classifier: a few prefix tests on the line and a look at the
// extension state decide what the pass does with each line.
#include "extract/linetype.h"

#include <string_view>

#include "core/errortrap.h"

namespace zem {

void linetype(Sys& sys, std::string_view textline, const std::string& partext, const ArticleState& art,
              int& linecode) {
  enter(sys, "linetype");
  linecode = lineclass(textline, partext, art);
}

}  // namespace zem
