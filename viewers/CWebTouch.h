#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

class QTouchEvent;
class QWebEngineView;

namespace viewers {

// Fingers on a web view, as a visitor expects them.
//
// The engine scrolls, flings and pinch-zooms the page by itself, but a
// finger resting on the page would also start its long press: a word
// selected with handles, a context menu event, and no click when the finger
// lifts. So a lone finger is held back from the engine while it rests:
//  - once it moves further than a tap's tolerance, or a second finger
//    lands, the engine is given its press and everything after it (a drag
//    scrolls, two fingers pinch);
//  - when it lifts without having moved, however long it rested, the
//    engine is given a tap at that point: a long press opens what a tap
//    opens, once, and nothing else.
// The mouse's back and forward buttons (a desktop gesture tool may make
// them of a swipe) never reach the engine either: only the kiosk's own
// buttons go through the history.
//
// Watches the view's input widgets, including those the engine makes later
// (a new one comes with each renderer). Owned by the view.
class CWebTouch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWebTouch)
public:
    explicit CWebTouch(QWebEngineView* pView);
    ~CWebTouch() override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    enum class Finger { None, Resting, Passed };
    bool OnTouch(QObject* pTarget, QTouchEvent* pTouch);
    // Gives the engine the press held back, as it was.
    void Replay(QObject* pTarget, quint64 nTimestamp);

    QWebEngineView* m_view = nullptr;
    Finger m_finger = Finger::None;
    std::unique_ptr<QTouchEvent> m_press;  // the resting finger's press
    QPointF m_ptPress;
    bool m_bReplaying = false;
};

}  // namespace viewers
