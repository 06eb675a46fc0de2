#include "viewers/CWebTouch.h"

#include "platform/ui/CTouchGesture.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWebEngineView>

namespace viewers {

namespace {

// The engine goes back or forward in the history on these buttons.
bool IsHistoryButton(const QEvent* pEvent)
{
    const auto* mouse = static_cast<const QMouseEvent*>(pEvent);
    const Qt::MouseButtons history = Qt::BackButton | Qt::ForwardButton;
    return (mouse->button() & history) || (mouse->buttons() & history);
}

}  // namespace

CWebTouch::CWebTouch(QWebEngineView* pView) : QObject(pView), m_view(pView)
{
    pView->installEventFilter(this);
    for (QObject* pChild : pView->children()) {
        if (pChild->isWidgetType())
            pChild->installEventFilter(this);
    }
}

CWebTouch::~CWebTouch() = default;

bool CWebTouch::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_view) {
        // The engine's input widget is a child of the view; a new renderer
        // brings a new one.
        if (pEvent->type() == QEvent::ChildAdded) {
            QObject* pChild = static_cast<QChildEvent*>(pEvent)->child();
            if (pChild->isWidgetType())
                pChild->installEventFilter(this);
        }
        return false;
    }
    if (m_bReplaying)
        return false;
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (IsHistoryButton(pEvent)) {
            pEvent->accept();
            return true;
        }
        return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return OnTouch(pWatched, static_cast<QTouchEvent*>(pEvent));
    default: return false;
    }
}

void CWebTouch::Replay(QObject* pTarget, quint64 nTimestamp)
{
    if (!m_press)
        return;
    // The copy keeps the press as it was (state, place) and is sent to the
    // engine's widget directly, past this filter.
    std::unique_ptr<QTouchEvent> press = std::move(m_press);
    press->setTimestamp(nTimestamp);
    press->setAccepted(false);
    m_bReplaying = true;
    QCoreApplication::sendEvent(pTarget, press.get());
    m_bReplaying = false;
}

bool CWebTouch::OnTouch(QObject* pTarget, QTouchEvent* pTouch)
{
    const QList<QEventPoint>& points = pTouch->points();
    switch (pTouch->type()) {
    case QEvent::TouchBegin:
        m_press.reset();
        if (points.size() != 1) {
            m_finger = Finger::Passed;
            return false;
        }
        // The finger rests until it shows otherwise: the engine waits.
        m_finger = Finger::Resting;
        m_press.reset(static_cast<QTouchEvent*>(pTouch->clone()));
        m_ptPress = points.first().position();
        pTouch->accept();
        return true;
    case QEvent::TouchUpdate: {
        if (m_finger != Finger::Resting)
            return false;
        const bool moved =
            points.size() == 1
            && QLineF(points.first().position(), m_ptPress).length() > platform::ui::CTouchGesture::kTapSlop;
        if (points.size() < 2 && !moved) {
            pTouch->accept();
            return true;
        }
        m_finger = Finger::Passed;
        Replay(pTarget, pTouch->timestamp());
        return false;
    }
    case QEvent::TouchEnd:
        if (m_finger == Finger::Resting) {
            // Lifted where it went down: the engine sees a quick tap there.
            Replay(pTarget, pTouch->timestamp());
        }
        m_finger = Finger::None;
        return false;
    case QEvent::TouchCancel: {
        const bool held = m_finger == Finger::Resting;
        m_finger = Finger::None;
        m_press.reset();
        if (held)
            pTouch->accept();
        return held;
    }
    default: return false;
    }
}

}  // namespace viewers
