// The bounded wait of kestrin_test.h for tests that run a Qt event loop.
#pragma once

#include <functional>

namespace kestrin::test {

// Runs the Qt event loop (when there is an application) until done() gives
// true or ms milliseconds have passed; true when done() gave true.
bool RunEventsUntil(const std::function<bool()>& done, int ms = 10000);

}  // namespace kestrin::test
