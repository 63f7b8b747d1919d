// Built as part of the extraction: an include of another subsystem.
#include "extract/extract.h"
#include "post/joinparts.h"
