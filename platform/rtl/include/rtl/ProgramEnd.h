// The program's end. Once it has begun, every wait that another program or
// the network could stretch ends at once: a write's wait for the per-user
// file's lock, a post to a sibling that does not read its socket, an HTTP
// exchange, a pause between two attempts. The tear-down that follows the
// last window is then short whatever the threads are doing when it starts.
//
// One way only and process-wide; every function may be called from any
// thread.
#pragma once

#include <chrono>

namespace kestrin::platform {

// Marks the end as begun and wakes every waiter (idempotent).
void BeginProgramEnd();
bool ProgramEnding();

// A descriptor that is readable once the end has begun, to poll beside a
// socket; -1 when none could be made (then poll in slices and ask
// ProgramEnding()). Never closed.
int ProgramEndFd();

// Sleeps aDuration, or less when the end begins meanwhile. False when the
// end has begun (before or during the sleep).
bool SleepUnlessProgramEnds(std::chrono::milliseconds aDuration);

// Back to "not ending" (tests that end the program more than once).
void ResetProgramEndForTesting();

}  // namespace kestrin::platform
