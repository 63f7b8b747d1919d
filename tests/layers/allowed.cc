// Built as part of the extraction: the includes it may have.
#include "core/errortrap.h"
#include "extract/dispatch.h"
#include "platform/doscodes.h"
#include "screen/fields.h"
