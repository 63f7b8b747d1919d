// Built as part of the extraction: an include of the layer above.
#include "extract/dispatch.h"
#include "app/zemplaro.h"
