/*
 * A frameless black window that hands each mouse press to the callback given at construction; it
 * keeps no state of its own about being open or closed.
 */
#include "shell/CDarkScreen.h"

#include <QMouseEvent>
#include <QPainter>

namespace shell {

CDarkScreen::CDarkScreen(QWidget* owner, std::function<void()> onTouch)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                         | Qt::WindowDoesNotAcceptFocus),
      m_fnTouch(std::move(onTouch))
{
    setObjectName(QStringLiteral("darkScreen"));
    setAccessibleName(QStringLiteral("闭馆"));
    // Qt then skips clearing the background, so paintEvent must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::BlankCursor);
}

CDarkScreen::~CDarkScreen() = default;

void CDarkScreen::Cover(const QRect& screen)
{
    setGeometry(screen);
    show();
    raise();
}

void CDarkScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void CDarkScreen::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // An empty callback is allowed; the press is then just swallowed.
    if (m_fnTouch)
        m_fnTouch();
}

}  // namespace shell
