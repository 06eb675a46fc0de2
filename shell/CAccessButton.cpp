#include "shell/CAccessButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shell {

namespace {

// Light figure on a deep blue disc, the colours the symbol is known by; the
// pair stands out on the textured skin and on black alike.
const QColor kDisc(16, 70, 160);
const QColor kDiscPressed(40, 100, 190);
const QColor kFigure(255, 255, 255);

}  // namespace

CAccessButton::CAccessButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("accessButton"));
    setAccessibleName(QStringLiteral("无障碍"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_tmHold.setSingleShot(true);
    m_tmHold.setInterval(kLongPressMs);
    connect(&m_tmHold, &QTimer::timeout, this, [this] {
        if (!isDown())
            return;
        m_bLongFired = true;
        emit longPressed();
    });
}

QSize CAccessButton::sizeHint() const
{
    return {72, 72};
}

void CAccessButton::mousePressEvent(QMouseEvent* event)
{
    m_bLongFired = false;
    QAbstractButton::mousePressEvent(event);
    if (isDown())
        m_tmHold.start();
}

void CAccessButton::mouseReleaseEvent(QMouseEvent* event)
{
    m_tmHold.stop();
    if (m_bLongFired) {
        // The hold was the command; its release must not open the panel too.
        m_bLongFired = false;
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CAccessButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(width(), height());
    const QRectF disc((width() - d) / 2 + 1, (height() - d) / 2 + 1, d - 2, d - 2);
    p.setPen(QPen(kFigure, d / 24));
    p.setBrush(isDown() ? kDiscPressed : kDisc);
    p.drawEllipse(disc);

    // The figure, in units of the disc's size around its centre.
    const QPointF c = disc.center();
    auto at = [&](qreal x, qreal y) { return c + QPointF(x * d, y * d); };
    p.setBrush(kFigure);
    p.setPen(Qt::NoPen);
    p.drawEllipse(at(0, -0.29), d * 0.07, d * 0.07);  // head
    QPen limb(kFigure, d * 0.075, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(limb);
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(-0.27, -0.15), at(0.27, -0.15));  // open arms
    QPainterPath body;
    body.moveTo(at(0, -0.15));
    body.lineTo(at(0, 0.06));
    body.moveTo(at(-0.15, 0.30));
    body.lineTo(at(0, 0.06));
    body.lineTo(at(0.15, 0.30));
    p.drawPath(body);
}

}  // namespace shell
