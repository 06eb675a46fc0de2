#include "shell/CFolivarDlg.h"

#include "hookwell/hookwell.h"
#include "library/Catalogue.h"
#include "platform/log/Log.h"
#include "platform/x11/Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include "platform/ui/MessageBox.h"
#include <QMoveEvent>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace shell {

// Guards that keep visitors inside the kiosk, the order of shut-down, and
// the launchers of the two outside programs.

namespace x11 = platform::x11;

namespace {

const std::string kArTitle = "Velmora-ar";
// How long the AR program may take to close its window on request.
constexpr int kArCloseWaitMs = 2000;

// The program's own shown top-level windows (the kiosk, its dialogs, the
// full-view video window), by X window id.
std::vector<x11::WindowId> OwnWindows()
{
    std::vector<x11::WindowId> own;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->internalWinId())
            own.push_back(static_cast<x11::WindowId>(w->internalWinId()));
    }
    return own;
}

bool Contains(const std::vector<x11::WindowId>& windows, x11::WindowId w)
{
    return std::find(windows.begin(), windows.end(), w) != windows.end();
}

// Raises the kiosk's own windows other than `base` above it, keeping their
// order in `stack` (bottom to top), without moving the focus.
void RaiseOwnWindowsAbove(x11::WindowId base, const std::vector<x11::WindowId>& stack,
                          const std::vector<x11::WindowId>& own)
{
    for (x11::WindowId w : stack) {
        if (w != base && Contains(own, w))
            x11::RaiseWindow(w);
    }
}

// The kiosk's own windows standing above `target` in `stack` (bottom to
// top), in their order, the main window `main` left out.
std::vector<x11::WindowId> OwnWindowsAbove(x11::WindowId target, x11::WindowId main,
                                           const std::vector<x11::WindowId>& stack,
                                           const std::vector<x11::WindowId>& own)
{
    std::vector<x11::WindowId> above;
    const auto at = std::find(stack.begin(), stack.end(), target);
    if (at == stack.end())
        return above;
    for (auto it = at + 1; it != stack.end(); ++it) {
        if (*it != main && Contains(own, *it))
            above.push_back(*it);
    }
    return above;
}

}  // namespace

QString CFolivarDlg::CollageFolder()
{
    return QStringLiteral("/opt/Microsoft Touch Pack for Windows 7");
}

void CFolivarDlg::SetTaskbarOnTop(bool onTop)
{
    // The desktop's docks stand for the task bar; with none, nothing to do.
    for (x11::WindowId dock : x11::FindDocks())
        x11::SetDockOnTop(dock, onTop);
}

void CFolivarDlg::InstallGuards()
{
    SetTaskbarOnTop(false);
    SetHook();
}

void CFolivarDlg::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    SetTaskbarOnTop(true);
    if (m_nTimer1) {
        killTimer(m_nTimer1);
        m_nTimer1 = 0;
    }
    ReleaseHook();
    qApp->removeEventFilter(this);
}

void CFolivarDlg::CloseArWindow()
{
    if (const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle))
        x11::CloseWindowAndWait(ar, kArCloseWaitMs);
}

void CFolivarDlg::done(int result)
{
    // Only the console's exit ends the kiosk: a window manager's close
    // request, Alt+F4 or a stray reject leaves it running.
    if (!m_bExitRequested)
        return;
    QDialog::done(result);
}

void CFolivarDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bExitRequested) {
        qCInfo(lcGuards) << "close request ignored: only the console ends the kiosk";
        event->ignore();
        return;
    }
    qCInfo(lcGuards) << "the kiosk ends (console exit)";
    QDialog::closeEvent(event);
}

void CFolivarDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window never moves: whatever moved it, it goes straight back,
    // once the move that is being reported has settled.
    if (m_bGuardPosition)
        QMetaObject::invokeMethod(this, &CFolivarDlg::KeepInPlace, Qt::QueuedConnection);
}

void CFolivarDlg::KeepInPlace()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint home = screen ? screen->geometry().topLeft() : QPoint(0, 0);
    if (m_bGuardPosition && pos() != home) {
        qCInfo(lcGuards) << "window moved to" << pos() << "- put back";
        move(home);
    }
}

void CFolivarDlg::PinToScreen()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        x11::PinWindow(static_cast<x11::WindowId>(winId()));
}

void CFolivarDlg::KeepOnScreen()
{
    if (!m_bGuardPosition || !isVisible() || !internalWinId()
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto self = static_cast<x11::WindowId>(internalWinId());
    x11::PinState state;
    if (!x11::ReadPinState(self, state))
        return;
    std::vector<x11::WindowId> own = OwnWindows();
    if (m_nCategory == CAT_AR) {
        // The AR program's window is meant to be in front of the kiosk.
        if (const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle))
            own.push_back(ar);
    }
    bool restore = !state.bViewable || state.bIconic || state.bShowingDesktop;
    if (state.bManaged)
        restore = restore || !state.bFullScreen || !state.bAbove || !state.bSticky || !state.bAllDesktops;
    const std::vector<x11::WindowId> stack = x11::StackingOrder();
    const bool covered = !stack.empty() && !Contains(own, stack.back());
    if (restore || covered) {
        x11::RestorePinnedWindow(self);
        // Without a window manager nothing keeps the kiosk's own windows
        // above it: raise them again, in their order.
        if (!state.bManaged)
            RaiseOwnWindowsAbove(self, stack, own);
    }
    // The focus goes back to the kiosk, or to the dialog it waits for.
    const x11::WindowId active = x11::ActiveWindow();
    if (restore || covered || !Contains(own, active)) {
        const QWidget* modal = QApplication::activeModalWidget();
        const auto target = static_cast<x11::WindowId>(
            modal && modal->isVisible() && modal->internalWinId() ? modal->internalWinId() : internalWinId());
        if (target != active || restore) {
            // Focusing raises the target without a window manager; the
            // kiosk's windows that stood above it (a title card over the
            // video area) are put back above it. The main window never goes
            // above the dialog it waits for.
            std::vector<x11::WindowId> above;
            if (!state.bManaged)
                above = OwnWindowsAbove(target, self, x11::StackingOrder(), own);
            x11::SetForegroundWindow(target);
            for (x11::WindowId w : above)
                x11::RaiseWindow(w);
        }
    }
}

void CFolivarDlg::LaunchCollage()
{
    const QString pictures = catalogue::StorageRoot() + u'/' + catalogue::kCollage;
    const QString folder = CollageFolder();
    const QString program = folder + QStringLiteral("/Collage.exe");
    if (!QFileInfo(program).isFile()) {
        platform::ui::ShowMessage(this, QStringLiteral("未安装 Microsoft Surface Collage,请手动安装"));
        return;
    }
    // The folder reaches the program unquoted, so a content folder with
    // spaces arrives as several words; no shell is involved.
    QProcess::startDetached(program, pictures.split(u' ', Qt::SkipEmptyParts), folder);
}

unsigned long CFolivarDlg::FindOrLaunchArWindow()
{
    x11::WindowId ar = x11::FindTopLevelWindow(kArTitle);
    if (!ar) {
        // The program starts in its own folder, beside the content.
        const QString folder = catalogue::ContentRoot() + QStringLiteral("/Lumenfold");
        QProcess::startDetached(folder + QStringLiteral("/Lumenview.exe"), {}, folder);
        for (int look = 0; look < 200 && !ar; ++look) {
            QThread::msleep(10);
            ar = x11::FindTopLevelWindow(kArTitle);
        }
        if (!ar)
            return 0;
    }
    x11::RemoveFrame(ar);
    if (QWindow* handle = windowHandle())
        x11::SetAlwaysOnTop(static_cast<x11::WindowId>(handle->winId()), true);
    return ar;
}

void CFolivarDlg::HideArWindow()
{
    if (const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle))
        x11::ShowWindow(ar, false);
}

void CFolivarDlg::ShowArViewer()
{
    if (const x11::WindowId ar = FindOrLaunchArWindow()) {
        x11::MoveWindow(ar, m_rcView.x(), m_rcView.y(), m_rcView.width(), m_rcView.height());
        x11::ShowWindow(ar, true);
        // The kiosk stays above other programs' windows; the AR window is
        // meant to be shown over it, so it joins that layer.
        x11::SetAlwaysOnTop(ar, true);
    }
}

void CFolivarDlg::KeepArInFront()
{
    const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle);
    if (ar && !x11::IsForegroundWindow(ar))
        x11::SetForegroundWindow(ar);
}

void CFolivarDlg::OnOK()
{
    CloseArWindow();
    RunAdministration();
}

}  // namespace shell
