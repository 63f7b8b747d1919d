/*
 * Runs the shared joinparts step with the BASE64 settings, from the *.601 listing to the .64
 * extension.
 */
#include "post/joinparts.h"
#include "post/post.h"

namespace zem {

void cat64(Sys& sys, std::string& outdir, std::string& workdir) {
  static constexpr JoinKind kBase64{
      "cat64", "dir /b *.601 > zemplaro.tmp", ".6*", ".64", "Concatenating   base64 file: ",
      false, false};
  joinparts(sys, outdir, workdir, kBase64);
}

}  // namespace zem
