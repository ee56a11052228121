// Unit initialisation and finalisation in a fixed order. The program lists
// its units' sections in dependency order; a TUnitSections runs every
// initialisation in that order when made and the finalisations of those that
// ran, in reverse order, when destroyed. Static initialisers across files
// have no order in C++, so the client never relies on them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace kestrin::platform {

struct TUnitSection {
  const char* Name;
  void (*Initialization)();  // may be null
  void (*Finalization)();    // may be null
};

class TUnitSections {
 public:
  // An initialisation that throws stops the sequence; the sections already
  // initialised are finalised (in reverse) before the exception leaves.
  explicit TUnitSections(std::initializer_list<TUnitSection> aSections);
  ~TUnitSections();
  TUnitSections(const TUnitSections&) = delete;
  TUnitSections& operator=(const TUnitSections&) = delete;

 private:
  void FinalizeAll() noexcept;
  std::vector<TUnitSection> FDone;
};

}  // namespace kestrin::platform
