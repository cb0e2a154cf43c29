#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waits on a real event loop, turn by turn, so that queued calls run in the order they were
// posted (QTest::qWait's processEvents can run a reply before the call that expects it is made).
namespace PXEventWait {

inline void turn(int ms = 10)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// True once `done` holds, false after `timeoutMs`. One more turn follows success, because
// widgets added to a shown layout are shown from the event loop.
inline bool until(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        turn();
    }
    turn();
    return true;
}

} // namespace PXEventWait
