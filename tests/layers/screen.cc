// Built as part of the extraction: the screen's procedures, not its fields.
#include "extract/extract.h"
#include "screen/screens.h"
