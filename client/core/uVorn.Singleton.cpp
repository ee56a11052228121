// Templates only; see uVorn.Singleton.h.
#include "uVorn.Singleton.h"
