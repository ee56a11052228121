// The framework is templates in uVorn.Arc.h; this unit holds no code of its own.
#include "uVorn.Arc.h"
