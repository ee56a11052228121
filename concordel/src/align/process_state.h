// The dictionary state every call of the library shares. The configuration
// directory and rules path live in config_path.h.
#pragma once

#include "align/dictionary.h"

namespace concordel {

// The process-wide dictionary state: built on first use and destroyed when
// the library is unloaded, releasing the stores LoadDictionary registered.
// Unguarded; callers serialise all operations.
CDictionary& ProcessDictionary();

}  // namespace concordel
