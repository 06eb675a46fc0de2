#include "shell/CFolivarDlg.h"

#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/profile/Profile.h"
#include "video/CMySliderControl.h"
#include "video/CVideoView.h"
#include "wall/CWallHost.h"

#include <QApplication>
#include <QEvent>
#include <climits>

// Reading rooms change visitors all day: when nobody has touched the kiosk
// for a while it goes back to what the first visitor of the day saw.

namespace {

constexpr int kDefaultIdleMinutes = 5;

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

}  // namespace

void CFolivarDlg::ReadIdleSetting()
{
    const int minutes = platform::profile::readInt(QStringLiteral("Idle"), QStringLiteral("Minutes"),
                                                   kDefaultIdleMinutes, catalogue::kSetIni);
    // A timer counts in int milliseconds; longer is "practically never".
    SetIdleTimeout(minutes > INT_MAX / 60000 ? INT_MAX : minutes * 60000);
}

void CFolivarDlg::SetIdleTimeout(int ms)
{
    m_nIdleMs = ms > 0 ? ms : 0;
    m_tmLastInput.start();
}

void CFolivarDlg::NoteInput(const QEvent* event)
{
    if (!IsInput(event->type()))
        return;
    m_tmLastInput.start();
    m_bAtStart = false;
}

void CFolivarDlg::CheckIdle()
{
    if (m_nIdleMs == 0 || m_bAtStart || !m_tmLastInput.isValid() || m_tmLastInput.elapsed() < m_nIdleMs)
        return;
    // The console (and an upload it runs) is never interrupted: the return
    // waits until it is closed, which is input and starts the count anew.
    if (m_bConsoleOpen)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    const auto insideKeypad = [this](QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w == m_dlgPassword)
                return true;
        return false;
    };
    if (modal && modal != this) {
        if (!m_dlgPassword || !insideKeypad(modal))
            return;  // someone else's question stays until it is answered
        // A keypad left open would lock out the next visitor.
        if (modal != m_dlgPassword)
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        m_dlgPassword->reject();
    }
    ReturnToStart();
}

void CFolivarDlg::ReturnToStart()
{
    m_bAtStart = true;
    m_tmLastInput.start();
    m_wall->ReleaseToRest();
    if (m_bFullView) {
        // Arranged for the current category first, so its full-view parts
        // (the video's one-button window) go too.
        RestoreNormalView();
        LayoutControls();
    }
    m_video->Volume()->SetPos(m_nStartVolume);
    OnPaper();  // stops the video on its way
    m_tree->scrollToTop();
}
