// Reached through a header of our own.
#include "widgets_indirect.h"
