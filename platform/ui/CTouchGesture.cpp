/*
 * Turns a stream of touch events into one-finger or pinch steps. Feed sorts an event's points into
 * lifted and still down, settles the pinch cases first, and passes single-finger positions to
 * Remember, whose samples Velocity reads. TouchBegin resets the state, so it has to come before
 * the moves and lifts of a touch.
 */
#include "platform/ui/CTouchGesture.h"

#include <QLineF>
#include <QTouchEvent>

#include <vector>

namespace platform::ui {

namespace {
// The speed at the lift is measured over this much of the finger's way.
constexpr qint64 kVelocityWindowMs = 100;
}  // namespace

void CTouchGesture::Remember(QPointF pt, qint64 ms)
{
    m_ptNow = pt;
    m_nNowMs = ms;
    m_samples.push_back({pt, ms});
    // The last two samples stay whatever their age, so a lift after a long rest is measured across
    // that rest and comes out slow.
    while (m_samples.size() > 2 && m_samples.front().ms < ms - kVelocityWindowMs)
        m_samples.pop_front();
    // Stays set when the finger comes back, until the next TouchBegin.
    if (QLineF(m_ptStart, pt).length() > kTapSlop)
        m_bMoved = true;
}

QPointF CTouchGesture::Velocity() const
{
    if (m_samples.size() < 2)
        return {};
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const qint64 dt = last.ms - first.ms;
    // Equal time stamps would divide by zero.
    if (dt <= 0)
        return {};
    // 30 pixels in 50 ms give 30 * 1000 / 50 = 600 pixels per second.
    return (last.pt - first.pt) * (1000.0 / double(dt));
}

bool CTouchGesture::Moved() const
{
    return m_bMoved;
}

CTouchGesture::Step CTouchGesture::Feed(const QTouchEvent& event)
{
    const QEvent::Type type = event.type();
    if (type == QEvent::TouchCancel) {
        const bool wasPinch = m_bPinch;
        m_bPinch = false;
        m_samples.clear();
        return wasPinch ? Step::PinchEnd : Step::Cancel;
    }
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
        return Step::None;

    std::vector<QPointF> down;  // fingers still on the screen
    QPointF lifted;
    bool anyLifted = false;
    for (const QEventPoint& point : event.points()) {
        if (point.state() == QEventPoint::State::Released) {
            lifted = point.position();
            anyLifted = true;
        } else {
            down.push_back(point.position());
        }
    }
    const qint64 ms = qint64(event.timestamp());

    if (type == QEvent::TouchBegin) {
        m_bPinch = false;
        m_bPinchEnded = false;
        m_bMoved = false;
        m_samples.clear();
        m_ptStart = down.empty() ? lifted : down.front();
        m_nStartMs = ms;
        Remember(m_ptStart, ms);
    }

    // Checked before the one-finger steps, so two fingers landing together give PinchBegin without
    // a FingerDown.
    if (!m_bPinch && down.size() >= 2) {
        m_bPinch = true;
        m_dStartDistance = QLineF(down[0], down[1]).length();
        m_dScale = 1.0;
        m_ptStartCentre = m_ptCentre = (down[0] + down[1]) / 2.0;
        return Step::PinchBegin;
    }
    if (m_bPinch) {
        if (down.size() >= 2 && !m_bPinchEnded) {
            const double distance = QLineF(down[0], down[1]).length();
            // Fingers that began at the same point keep the scale at 1.0.
            if (m_dStartDistance > 0.0)
                m_dScale = distance / m_dStartDistance;
            m_ptCentre = (down[0] + down[1]) / 2.0;
            return Step::PinchMove;
        }
        // m_bPinch stays set after the first lift, which keeps the remaining finger out of the
        // one-finger code below.
        if (!m_bPinchEnded) {
            m_bPinchEnded = true;
            return Step::PinchEnd;
        }
        return Step::None;  // a finger left over from the pinch does nothing
    }

    if (type == QEvent::TouchBegin)
        return Step::FingerDown;
    if (type == QEvent::TouchEnd || (down.empty() && anyLifted)) {
        Remember(anyLifted ? lifted : m_ptNow, ms);
        return Step::FingerUp;
    }
    if (!down.empty()) {
        Remember(down.front(), ms);
        return Step::FingerMove;
    }
    return Step::None;
}

}  // namespace platform::ui
