// The cast view is a template in uVorn.Arc.Inner.h.
#include "uVorn.Arc.Inner.h"
