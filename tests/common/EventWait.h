#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Waiting in widget tests while the event loop keeps running.
namespace eventwait {

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop until `condition` holds or `ms` milliseconds have
// passed; whether it came to hold.
template <typename F>
bool Until(F condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace eventwait
