// A condition wait for GUI tests: the event loop runs (timers, queued results of worker threads)
// until the condition holds. Unlike QTRY_VERIFY, whose failure is QtTest's and passes unseen under
// GoogleTest, the result is for an ASSERT.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

namespace korv::test {

// True once `done()` holds, false when `timeoutMs` passed first.
template <class Condition> bool WaitUntil(Condition done, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace korv::test
