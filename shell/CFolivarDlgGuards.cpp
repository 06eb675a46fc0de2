#include "shell/CFolivarDlg.h"

#include "hookwell.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/log/Log.h"
#include "platform/x11/Windows.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMoveEvent>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QWindow>

// Guards that keep visitors inside the kiosk, the order of shut-down, and
// the launchers of the two outside programs.

namespace x11 = platform::x11;

namespace {

const std::string kArTitle = "Velmora-ar";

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

void CFolivarDlg::ExitKiosk()
{
    if (const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle))
        x11::CloseWindowAndWait(ar, 2000);
    m_bExitRequested = true;
    close();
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

void CFolivarDlg::LaunchCollage()
{
    const QString pictures = catalogue::StartFolder() + QStringLiteral("/Storage/Collage");
    const QString folder = CollageFolder();
    const QString program = folder + QStringLiteral("/Collage.exe");
    if (!QFileInfo(program).isFile()) {
        QMessageBox::information(this, QString(), QStringLiteral("未安装 Microsoft Surface Collage,请手动安装"));
        return;
    }
    // The folder reaches the program unquoted, so a start folder with
    // spaces arrives as several words; no shell is involved.
    QProcess::startDetached(program, pictures.split(u' ', Qt::SkipEmptyParts), folder);
}

unsigned long CFolivarDlg::FindOrLaunchArWindow()
{
    x11::WindowId ar = x11::FindTopLevelWindow(kArTitle);
    bool started = false;
    if (!ar) {
        const QString folder = catalogue::StartFolder() + QStringLiteral("/Lumenfold");
        platform::files::setCurrentDirectory(folder);
        QProcess::startDetached(folder + QStringLiteral("/Lumenview.exe"), {}, folder);
        started = true;
        for (int look = 0; look < 200 && !ar; ++look) {
            QThread::msleep(10);
            ar = x11::FindTopLevelWindow(kArTitle);
        }
        if (!ar) {
            platform::files::setCurrentDirectory(catalogue::StartFolder());
            return 0;
        }
    }
    x11::RemoveFrame(ar);
    if (QWindow* handle = windowHandle())
        x11::SetAlwaysOnTop(static_cast<x11::WindowId>(handle->winId()), true);
    if (started)
        platform::files::setCurrentDirectory(catalogue::StartFolder());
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
    if (const x11::WindowId ar = x11::FindTopLevelWindow(kArTitle))
        x11::CloseWindowAndWait(ar, 2000);
    RunAdministration();
}
