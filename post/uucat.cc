/*
 * Joins numbered parts such as X.u01 and X.u02 into X.uue by handing joinparts a constant row
 * describing that kind.
 */
#include "post/joinparts.h"
#include "post/post.h"

namespace zem {

void uucat(Sys& sys, std::string& outdir, std::string& workdir) {
  static constexpr JoinKind kUuencode{
      "uucat", "dir /b *.u01 > zemplaro.tmp", ".u*", ".uue", "Concatenating UUENCODE file: ",
      true, true};
  joinparts(sys, outdir, workdir, kUuencode);
}

}  // namespace zem
