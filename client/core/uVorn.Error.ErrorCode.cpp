// Constants only; see uVorn.Error.ErrorCode.h.
#include "uVorn.Error.ErrorCode.h"
