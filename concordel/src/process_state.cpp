/*
 * Provides the one CDictionary the process shares, built on first use.
 */
#include "process_state.h"

namespace concordel {

CDictionary& ProcessDictionary() {
  static CDictionary dictionary;
  return dictionary;
}

}  // namespace concordel
