#include "app/errortrap.h"
#include "app/zemplaro.h"

namespace zem {

void wrapup(Sys&, RunState&, PassState&) {}

}  // namespace zem
