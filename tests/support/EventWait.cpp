/*
 * Event-loop waits for tests. WaitUntil spins the Qt event loop, with a periodic wake-up, until a
 * predicate holds or a deadline passes. WaitWhileProgressing and WaitUntilSpaced each wrap their
 * own predicate around it.
 */
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop now and then, so conditions outside Qt's view (bytes on
    // a pseudo-terminal master) are checked too.
    QTimer wake;
    // Without this 5 ms tick, WaitForMoreEvents could block while nothing is queued, and done()
    // would not be checked again.
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool WaitWhileProgressing(const std::function<bool()> &done, const std::function<long long()> &progress,
                          int stallMs)
{
    long long seen = progress();
    for (;;) {
        const bool moved = WaitUntil([&] { return done() || progress() != seen; }, stallMs);
        // WaitUntil also returns true on mere progress, so done() is asked once more here.
        if (done())
            return true;
        if (!moved)
            return false;
        seen = progress();
    }
}

bool WaitUntilSpaced(const std::function<bool()> &done, int spacingMs, int timeoutMs)
{
    QElapsedTimer spacing;
    return WaitUntil(
        [&] {
            if (spacing.isValid() && spacing.elapsed() < spacingMs)
                return false;
            spacing.start();
            return done();
        },
        timeoutMs);
}
