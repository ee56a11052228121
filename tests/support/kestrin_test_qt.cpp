/*
 * Pumps Qt events, at most 10 ms per slice, within Eventually's bounded wait.
 */
#include "kestrin_test_qt.h"

#include <QCoreApplication>

#include "kestrin_test.h"

namespace kestrin::test {

bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  return Eventually(
      [&] {
        if (done()) return true;
        // Without an application, done() is only polled.
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
      },
      std::chrono::milliseconds(ms));
}

}  // namespace kestrin::test
