// Built as part of the extraction: an include of another subsystem.
#include "extract/dispatch.h"
#include "post/joinparts.h"
