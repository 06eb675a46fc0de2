#pragma once

#include "common/EventWait.h"

#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTest>

// Fingers in tests: in-process touch events (the tests' X server has no
// touch device) from one touch screen, and the wait for what a finger set
// moving to come to rest.
namespace touch {

// The touch screen every test's touch events come from; one per program.
inline QPointingDevice* TouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    return device;
}

// Runs the event loop until `position()` has not changed for `stillMs`
// milliseconds; false when it still moves after `ms`.
template <typename F>
bool WaitStill(F position, int stillMs, int ms = 10000)
{
    auto last = position();
    QElapsedTimer still;
    still.start();
    return QTest::qWaitFor(
        [&] {
            const auto now = position();
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= stillMs;
        },
        eventwait::Deadline(ms));
}

}  // namespace touch
