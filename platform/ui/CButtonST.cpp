#include "platform/ui/CButtonST.h"

#include "platform/ui/SkinColours.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>

namespace platform::ui {

namespace {

constexpr int kPointerCheckMs = 150;

}  // namespace

CButtonST::CButtonST(QWidget* parent)
    : QAbstractButton(parent), m_crIn(Skin().buttonTextIn), m_crOut(Skin().buttonTextOut)
{
    // A touch kiosk has no keyboard focus to show.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_tmrPointer.setInterval(kPointerCheckMs);
    connect(&m_tmrPointer, &QTimer::timeout, this, &CButtonST::CheckPointer);
}

void CButtonST::SetBitmaps(const QPixmap& in, const QPixmap& out)
{
    m_bmpIn = in;
    m_bmpOut = out;
    updateGeometry();
    update();
}

void CButtonST::SetAlign(Align align)
{
    m_nAlign = align;
    update();
}

void CButtonST::SetColorIn(const QColor& color)
{
    m_crIn = color;
    update();
}

void CButtonST::SetColorOut(const QColor& color)
{
    m_crOut = color;
    update();
}

void CButtonST::DrawTransparent(bool transparent)
{
    m_bTransparent = transparent;
    setAutoFillBackground(!transparent);
    update();
}

bool CButtonST::IsShowingInBitmap() const
{
    return isEnabled() && (m_bHover || isDown());
}

QSize CButtonST::sizeHint() const
{
    const QSize picture = m_bmpOut.isNull() ? QSize(40, 24) : m_bmpOut.deviceIndependentSize().toSize();
    if (text().isEmpty())
        return picture;
    const QSize label = fontMetrics().size(Qt::TextSingleLine, text());
    if (m_nAlign == ALIGN_VERT)
        return {std::max(picture.width(), label.width()), picture.height() + label.height()};
    return {picture.width() + label.width() + 4, std::max(picture.height(), label.height())};
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_bTransparent)
        p.fillRect(rect(), palette().button());

    const bool in = IsShowingInBitmap();
    const QPixmap& picture = in ? m_bmpIn : m_bmpOut;
    if (!isEnabled())
        p.setOpacity(0.4);

    const QString label = text();
    const QSize size = picture.deviceIndependentSize().toSize();
    QRect pictureRect(QPoint(0, 0), size);
    QRect textRect = rect();
    if (label.isEmpty()) {
        pictureRect.moveCenter(rect().center());
    } else if (m_nAlign == ALIGN_VERT) {
        const int textHeight = fontMetrics().height();
        const int top = (height() - size.height() - textHeight) / 2;
        pictureRect.moveTopLeft({(width() - size.width()) / 2, top});
        textRect = QRect(0, pictureRect.bottom() + 1, width(), textHeight);
    } else {
        pictureRect.moveTopLeft({2, (height() - size.height()) / 2});
        textRect = QRect(pictureRect.right() + 4, 0, width() - pictureRect.right() - 4, height());
    }
    // A picture larger than the button stays centred and is cut at the
    // button's edges, as a plain copy would be.
    if (!picture.isNull())
        p.drawPixmap(pictureRect, picture);
    if (!label.isEmpty()) {
        p.setPen(in ? m_crIn : m_crOut);
        p.drawText(textRect, Qt::AlignCenter, label);
    }
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    m_tmrPointer.start();
    update();
    QAbstractButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CButtonST::moveEvent(QMoveEvent* event)
{
    QAbstractButton::moveEvent(event);
    if (m_bHover || isDown())
        CheckPointer();
}

void CButtonST::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    m_bHover = false;
    m_tmrPointer.stop();
}

bool CButtonST::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    // Moved into another window (a viewer) the old leave never comes, and
    // a press that moves the button (full view) may see its release go to
    // whatever is under the finger then: look until the press is over.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, &CButtonST::CheckPointer);
    else if (event->type() == QEvent::MouseButtonPress && isDown())
        m_tmrPointer.start();
    return handled;
}

void CButtonST::CheckPointer()
{
    const bool over = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    // The release of a press went elsewhere (the button moved or changed
    // windows under the finger): the press is over all the same.
    if (isDown() && !over && QGuiApplication::mouseButtons() == Qt::NoButton)
        setDown(false);
    if (m_bHover && !over)
        m_bHover = false;
    // Keep looking while anything but the normal picture may be shown.
    if (m_bHover || isDown()) {
        if (!m_tmrPointer.isActive())
            m_tmrPointer.start();
    } else {
        m_tmrPointer.stop();
    }
    update();
}

}  // namespace platform::ui
