#pragma once
// The window thread's events run by a test until what it waits for came:
// the windows' posted ends, timers and paints arrive meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace velodar::test {

// Runs the event loop until the condition holds; false once ms passed.
inline bool Pump(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition())
            return true;
        if (clock.elapsed() >= ms)
            return false;
        QThread::msleep(2);
    }
}

} // namespace velodar::test
