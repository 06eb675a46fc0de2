#pragma once

#include <QPointF>

#include <deque>

class QTouchEvent;

namespace platform::ui {

// Reads a widget's touch events as one finger or a two-finger pinch.
//
// One finger reports its press, moves and lift, with where it started, how
// long it has been down and how fast it moved at the end. As soon as a
// second finger lands the touch is a pinch until every finger has lifted:
// the first finger's action must then be dropped (PinchBegin says so), and a
// finger left over from a pinch never drags or taps.
class CTouchGesture final {
public:
    enum class Step { None, FingerDown, FingerMove, FingerUp, PinchBegin, PinchMove, PinchEnd, Cancel };

    // Feeds one TouchBegin, TouchUpdate, TouchEnd or TouchCancel event (any
    // other event is Step::None). Positions are the event's, in the
    // receiving widget's coordinates.
    Step Feed(const QTouchEvent& event);

    // One finger: where it is, where it went down, and for how long it has
    // been down (by the events' time stamps).
    QPointF Position() const { return m_ptNow; }
    QPointF StartPosition() const { return m_ptStart; }
    qint64 HeldMs() const { return m_nNowMs - m_nStartMs; }
    // One finger: its speed over the last moments, in pixels per second.
    QPointF Velocity() const;
    // Whether the finger has gone further than a tap's tolerance from where
    // it went down.
    bool Moved() const;

    // Pinch: the fingers' distance against their distance when the pinch
    // began, and the point halfway between them.
    double Scale() const { return m_dScale; }
    QPointF Centre() const { return m_ptCentre; }
    QPointF StartCentre() const { return m_ptStartCentre; }

    // A finger moving less than this (pixels) is still a tap.
    static constexpr double kTapSlop = 12.0;
    // A finger held this long (milliseconds) is a long press.
    static constexpr qint64 kLongPressMs = 800;

private:
    struct Sample {
        QPointF pt;
        qint64 ms;
    };
    void Remember(QPointF pt, qint64 ms);

    bool m_bPinch = false;
    bool m_bPinchEnded = false;
    bool m_bMoved = false;
    QPointF m_ptStart;
    QPointF m_ptNow;
    qint64 m_nStartMs = 0;
    qint64 m_nNowMs = 0;
    std::deque<Sample> m_samples;  // the finger's recent positions
    double m_dStartDistance = 0.0;
    double m_dScale = 1.0;
    QPointF m_ptCentre;
    QPointF m_ptStartCentre;
};

}  // namespace platform::ui
