/*
 * Initialises sections in list order and finalises the initialised ones in reverse, on destruction
 * or when a later initialisation throws; a null step is skipped.
 */
#include "rtl/UnitSections.h"

namespace kestrin::platform {

TUnitSections::TUnitSections(std::initializer_list<TUnitSection> aSections) {
  try {
    for (const auto& section : aSections) {
      if (section.Initialization) section.Initialization();
      // Recorded only after its initialisation returned, so a section whose initialisation throws
      // is never finalised.
      FDone.push_back(section);
    }
  } catch (...) {
    FinalizeAll();
    throw;
  }
}

TUnitSections::~TUnitSections() { FinalizeAll(); }

void TUnitSections::FinalizeAll() noexcept {
  while (!FDone.empty()) {
    TUnitSection section = FDone.back();
    FDone.pop_back();
    try {
      if (section.Finalization) section.Finalization();
    } catch (...) {
      // A finalisation must not stop the others.
    }
  }
}

}  // namespace kestrin::platform
