/*
 * Builds a small loading window and keeps it centred. The constructor converts its fixed layout
 * from dialog units to pixels once; afterwards callers set the percentage and show or hide it.
 * Each show event recomputes the position before the base class handles it.
 */
#include "viewers/CDlgProgress.h"

#include "viewers/ViewerAccessibility.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace viewers {

namespace {

// Dialog units of the window's 8-point dialog font: 4 horizontal units are
// 6 pixels, 8 vertical units 13 pixels.
QRect DluRect(int x, int y, int cx, int cy)
{
    // Multiplying before dividing matters in whole numbers, as 6 / 4 alone is 1: an x of 7 becomes
    // 42 / 4 = 10.
    return QRect(x * 6 / 4, y * 13 / 8, cx * 6 / 4, cy * 13 / 8);
}

}  // namespace

CDlgProgress::CDlgProgress(QWidget* pParent) : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CDlgProgress"));
    viewers::SetViewerAccessibility(this, QAccessible::Dialog, QStringLiteral("正在载入..."));
    setModal(false);
    setWindowTitle(QStringLiteral("正在载入..."));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(8);
    setFont(font);
    setFixedSize(DluRect(0, 0, 316, 40).size());

    m_stcText = new QLabel(QStringLiteral("正在载入..."), this);
    m_stcText->setGeometry(DluRect(7, 7, 41, 8).adjusted(0, -2, 20, 2));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setProperty("controlId", IDC_PROGRESS);
    m_progress->setAccessibleName(QStringLiteral("载入进度"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setGeometry(DluRect(7, 19, 302, 14));
    m_progress->setFocusPolicy(Qt::NoFocus);

    hide();
}

void CDlgProgress::SetProgress(int percent)
{
    // QProgressBar ignores a value outside its range and keeps the old one, so callers cap it at
    // 100 first.
    m_progress->setValue(percent);
}

void CDlgProgress::CenterWindow()
{
    QRect rcOver;
    // A top-level window is moved in screen coordinates, so the parent's corner is mapped to them.
    if (QWidget* pParent = parentWidget())
        rcOver = QRect(pParent->mapToGlobal(QPoint(0, 0)), pParent->size());
    else if (QScreen* pScreen = QGuiApplication::primaryScreen())
        rcOver = pScreen->geometry();
    if (rcOver.isEmpty())
        return;
    QRect rc(QPoint(0, 0), size());
    rc.moveCenter(rcOver.center());
    move(rc.topLeft());
}

// Calling show() on a visible window sends no new show event, so repeated progress reports do not
// recentre it.
void CDlgProgress::showEvent(QShowEvent* pEvent)
{
    // The main window may have been moved or resized since the last time.
    CenterWindow();
    QDialog::showEvent(pEvent);
}

}  // namespace viewers
