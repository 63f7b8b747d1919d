// Built as part of the core: an include of a subsystem above it.
#include "core/errortrap.h"
#include "extract/dispatch.h"
