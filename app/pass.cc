#include "app/errortrap.h"
#include "app/zemplaro.h"

namespace zem {

void grouppass(Sys&, RunState&, PassState&) {}

}  // namespace zem
