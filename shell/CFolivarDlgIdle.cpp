#include "shell/CFolivarDlg.h"

#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/log/Log.h"
#include "platform/profile/Profile.h"
#include "shell/CIdleWarning.h"
#include "video/CMySliderControl.h"
#include "video/CVideoView.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/CPdfreader.h"
#include "wall/CWallHost.h"

#include <QApplication>
#include <QEvent>
#include <climits>

namespace shell {

// Reading rooms change visitors all day: when nobody has touched the kiosk
// for a while it asks whether anyone is still reading, then forgets the
// visitor and goes back to what the first visitor of the day saw.

namespace {

constexpr int kDefaultIdleMinutes = 5;
constexpr int kDefaultWarnSeconds = 30;
// Fewer seconds than this are too short to read the question and reach the
// screen, for a slow reader or someone who stepped back.
constexpr int kLeastWarnSeconds = 20;
// After the touch that answered the question, its own release (and the mouse
// events a touch screen makes of it) still belong to that answer.
constexpr int kAnswerTailMs = 250;

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

// A deliberate touch, click or key: what answers the question.
bool IsAnswer(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin: return true;
    default: return false;
    }
}

bool IsPressOrRelease(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return true;
    default: return false;
    }
}

}  // namespace

void CFolivarDlg::ReadIdleSetting()
{
    const int minutes = platform::profile::readInt(QStringLiteral("Idle"), QStringLiteral("Minutes"),
                                                   kDefaultIdleMinutes, catalogue::SetIni());
    // A timer counts in int milliseconds; longer is "practically never".
    SetIdleTimeout(minutes > INT_MAX / 60000 ? INT_MAX : minutes * 60000);
    const int seconds = platform::profile::readInt(QStringLiteral("Idle"), QStringLiteral("WarnSeconds"),
                                                   kDefaultWarnSeconds, catalogue::SetIni());
    SetIdleWarning(seconds < kLeastWarnSeconds ? kLeastWarnSeconds * 1000
                   : seconds > INT_MAX / 1000  ? INT_MAX
                                               : seconds * 1000);
}

void CFolivarDlg::SetIdleTimeout(int ms)
{
    m_nIdleMs = ms > 0 ? ms : 0;
    m_tmLastInput.start();
}

void CFolivarDlg::SetIdleWarning(int ms)
{
    m_nWarnMs = ms > 0 ? ms : 0;
}

bool CFolivarDlg::IsIdleWarningShown() const
{
    return m_dlgIdleWarning && m_dlgIdleWarning->isVisible();
}

bool CFolivarDlg::AnswerIdleWarning(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_bSwallowAnswer) {
        if (m_tmAnswerReleased.isValid() && m_tmAnswerReleased.elapsed() > kAnswerTailMs) {
            m_bSwallowAnswer = false;
        } else if (IsPressOrRelease(type)) {
            if (type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd || type == QEvent::TouchCancel)
                m_tmAnswerReleased.start();
            return true;
        }
    }
    if (!IsIdleWarningShown())
        return false;
    if (!IsAnswer(type))
        return IsInput(type);  // nothing underneath reacts while the question stands
    // The touch answers the question and does nothing else: a visitor who
    // touches to keep reading must not open whatever lies under the finger.
    m_bSwallowAnswer = true;
    m_tmAnswerReleased.invalidate();
    if (type == QEvent::Wheel || type == QEvent::KeyPress)
        m_tmAnswerReleased.start();
    ContinueAfterWarning();
    return true;
}

void CFolivarDlg::NoteInput(const QEvent* event)
{
    if (!IsInput(event->type()))
        return;
    m_tmLastInput.start();
    m_bAtStart = false;
}

bool CFolivarDlg::IdlePassed() const
{
    return m_nIdleMs != 0 && !m_bAtStart && m_tmLastInput.isValid() && m_tmLastInput.elapsed() >= m_nIdleMs;
}

bool CFolivarDlg::ClearWayForWarning()
{
    // The console (and an upload it runs) is never interrupted: the return
    // waits until it is closed, which is input and starts the count anew.
    if (m_bConsoleOpen)
        return false;
    QWidget* modal = QApplication::activeModalWidget();
    const auto insideKeypad = [this](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w == m_dlgPassword)
                return true;
        return false;
    };
    if (modal && modal != this) {
        if (!m_dlgPassword || !insideKeypad(modal))
            return false;  // someone else's question stays until it is answered
        // A keypad left open would lock out the next visitor, and while it is
        // modal no touch could reach the question.
        if (modal != m_dlgPassword)
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        m_dlgPassword->reject();
    }
    return true;
}

void CFolivarDlg::CheckIdle()
{
    if (IsIdleWarningShown()) {
        CountDown();
        return;
    }
    if (!IdlePassed())
        return;
    // A film is never cut short: the question comes when it ends.
    if (m_nCategory == CAT_VIDEO && m_video->State() == video::PlayState::Playing)
        return;
    if (ClearWayForWarning())
        StartIdleWarning();
}

void CFolivarDlg::StartIdleWarning()
{
    if (!m_dlgIdleWarning) {
        m_dlgIdleWarning = new CIdleWarning(this);
        connect(m_dlgIdleWarning, &CIdleWarning::Continue, this, &CFolivarDlg::ContinueAfterWarning);
    }
    m_tmWarning.start();
    // Over the kiosk's window, which covers its screen.
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    qCInfo(lcSession) << "nobody touched the kiosk for" << m_nIdleMs / 1000 << "s: asking before the return";
    m_dlgIdleWarning->SetHighContrast(m_bLargeText);
    m_dlgIdleWarning->ShowOver(area, (m_nWarnMs + 999) / 1000);
}

void CFolivarDlg::CountDown()
{
    const qint64 left = m_nWarnMs - m_tmWarning.elapsed();
    if (left > 0) {
        m_dlgIdleWarning->SetSecondsLeft(int((left + 999) / 1000));
        return;
    }
    m_dlgIdleWarning->hide();
    ReturnToStart();
}

void CFolivarDlg::ContinueAfterWarning()
{
    if (m_dlgIdleWarning)
        m_dlgIdleWarning->hide();
    m_tmLastInput.start();
    m_bAtStart = false;
    if (m_bNextClipPending) {
        // The film that ended under the question goes on with the next one.
        m_bNextClipPending = false;
        PlayNextClip();
    }
}

void CFolivarDlg::ReturnToStart()
{
    m_bAtStart = true;
    m_bNextClipPending = false;
    m_tmLastInput.start();
    if (m_dlgIdleWarning)
        m_dlgIdleWarning->hide();
    m_wall->ReleaseToRest();
    if (m_bFullView) {
        // Arranged for the current category first, so its full-view parts
        // (the video's one-button window) go too.
        RestoreNormalView();
        LayoutControls();
    }
    m_video->Volume()->SetPos(m_nStartVolume);
    // Nothing of this visitor's web session may reach the next one: new
    // profiles, new pages, no history behind the back button.
    m_browser->NewSession();
    if (m_flash)
        m_flash->NewSession();
    m_pdf->ResetView();
    if (m_dlgProgress)
        m_dlgProgress->hide();
    OnPaper();  // stops the video on its way; the tree is built anew, only its root open
    m_tree->scrollToTop();
    ResetAccessModes();
    qCInfo(lcSession) << "returned to the start for the next visitor";
}

}  // namespace shell
