// Built as part of the extraction: the screen's procedures, not its fields.
#include "extract/dispatch.h"
#include "screen/screens.h"
