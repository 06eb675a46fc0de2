#include "video/CMySliderControl.h"

#include "platform/ui/SkinColours.h"
#include "resources/Skin.h"
#include "resources/resource.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

namespace video {

namespace {

constexpr int kRepeatDelayMs = 500;  // first repeat of a page step while held
constexpr int kRepeatPeriodMs = 100;  // later repeats

// Styles disagree on what a left press on the groove does (page step or
// jump). The slider does its own channel presses; this style makes sure a
// press that reaches the base class on the thumb only starts a drag.
class CSliderPressStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::NoButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // The thumb's length and the slider's thickness follow the large thumb,
    // so the thumb a finger sees is the one the slider hit-tests. (Styles
    // ask for these metrics without naming the widget: each slider has a
    // style of its own that holds them.)
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (m_nLength > 0 && metric == PM_SliderLength)
            return m_nLength;
        if (m_nLength > 0 && metric == PM_SliderThickness)
            return m_nLength * 2;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void SetLargeThumb(int length) { m_nLength = length; }

private:
    int m_nLength = 0;  // 0: the base style's thumb
};

}  // namespace

CMySliderControl::CMySliderControl(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_pStyle(std::make_unique<CSliderPressStyle>())
{
    setStyle(m_pStyle.get());
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::NoFocus);
    setRange(0, 100);
    setPageStep(10);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Notify(action); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        Notify(kActionThumbReleased);
        Notify(kActionEnded);
    });
}

CMySliderControl::~CMySliderControl()
{
    // The proxy style dies with this object: let go of it first.
    setStyle(nullptr);
}

void CMySliderControl::SetSmallThumb(bool small)
{
    m_bSmallThumb = small;
}

void CMySliderControl::PreSubclassWindow()
{
    m_bmpThumb = resources::Bitmap(m_bSmallThumb ? IDB_THUMB_VOLUME : IDB_THUMB_POSITION);
    // Pure red is the thumb's transparent colour.
    if (!m_bmpThumb.isNull())
        m_bmpThumb.setMask(m_bmpThumb.createMaskFromColor(QColor(255, 0, 0), Qt::MaskInColor));
    update();
}

void CMySliderControl::SetLargeThumb(int thumbPx)
{
    m_nLargeThumb = std::max(thumbPx, 0);
    static_cast<CSliderPressStyle*>(m_pStyle.get())->SetLargeThumb(m_nLargeThumb);
    updateGeometry();
    update();
}

void CMySliderControl::SetRange(int nMin, int nMax, bool bRedraw)
{
    setRange(nMin, nMax);
    if (bRedraw)
        update();
}

void CMySliderControl::SetPos(int nPos)
{
    setValue(nPos);
    update();
}

int CMySliderControl::GetPos() const
{
    // While an action is being reported the new position is already here,
    // not yet in value().
    return sliderPosition();
}

QRect CMySliderControl::GetChannelRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

QRect CMySliderControl::GetThumbRect() const
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

int CMySliderControl::ValueAt(int x) const
{
    // The channel's left edge is the range minimum and its right edge the
    // maximum, whatever their signs (the volume runs -1000..0).
    const QRect channel = GetChannelRect();
    if (channel.width() <= 0)
        return GetPos();
    const double ratio = static_cast<double>(maximum() - minimum()) / channel.width();
    const int offset = static_cast<int>(ratio * std::clamp(x - channel.left(), 0, channel.width()));
    return std::clamp(minimum() + offset, minimum(), maximum());
}

int CMySliderControl::ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINELEFT;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINERIGHT;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGELEFT;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGERIGHT;
    case kActionThumbReleased: return SB_THUMBPOSITION;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    case QAbstractSlider::SliderToMinimum: return SB_LEFT;
    case QAbstractSlider::SliderToMaximum: return SB_RIGHT;
    case kActionEnded: return SB_ENDSCROLL;
    default: return -1;
    }
}

void CMySliderControl::Notify(int action)
{
    const int code = ScrollCode(action);
    if (code >= 0)
        emit HScroll(this, code, GetPos());
}

// ---- painting ----

QImage CMySliderControl::RenderBehind() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    if (QWidget* parent = parentWidget()) {
        // Only the parent's own painting: siblings and this control are not
        // part of the background.
        parent->render(&image, QPoint(), QRegion(QRect(pos(), size())), QWidget::DrawWindowBackground);
    }
    return image;
}

void CMySliderControl::PaintChannelBackground(QPainter& painter)
{
    // The snapshot is taken once; later moves of the control keep it.
    if (m_imgBackground.isNull())
        m_imgBackground = RenderBehind();

    // Under the channel: the snapshot, except where the window behind is
    // white now, which stays white.
    QImage now = RenderBehind();
    const int w = std::min(now.width(), m_imgBackground.width());
    const int h = std::min(now.height(), m_imgBackground.height());
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(now.scanLine(y));
        const QRgb* snap = reinterpret_cast<const QRgb*>(m_imgBackground.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if ((line[x] & 0xffffff) != 0xffffff)
                line[x] = snap[x];
        }
    }
    painter.drawImage(0, 0, now);
}

void CMySliderControl::PaintLarge(QPainter& painter)
{
    const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(skin.band));
    const QRect thumb = GetThumbRect();
    const QRect channel = GetChannelRect();
    const int bar = std::max(8, height() / 6);
    const QRectF line(channel.left(), height() / 2.0 - bar / 2.0, channel.width(), bar);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(skin.panelText));
    painter.drawRoundedRect(line, bar / 2.0, bar / 2.0);
    // The part already played or the loudness set, in the pressed colour.
    QRectF done = line;
    done.setRight(thumb.center().x());
    painter.setBrush(QColor(skin.brass));
    painter.drawRoundedRect(done, bar / 2.0, bar / 2.0);
    painter.setPen(QPen(QColor(skin.band), 3));
    painter.setBrush(QColor(skin.panelText));
    painter.drawRoundedRect(QRectF(thumb).adjusted(1.5, 4.5, -1.5, -4.5), 8, 8);
}

void CMySliderControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_nLargeThumb > 0) {
        PaintLarge(painter);
        return;
    }
    PaintChannelBackground(painter);

    // The style's own channel over the background.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderGroove;
    opt.activeSubControls = QStyle::SC_None;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);

    // The thumb picture, whole, stretched into the thumb rectangle.
    if (!m_bmpThumb.isNull())
        painter.drawPixmap(GetThumbRect(), m_bmpThumb);
}

// ---- input ----

void CMySliderControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    m_nPointerX = at.x();
    // The page size is the distance to the value under the pointer.
    if (GetChannelRect().width() > 0)
        setPageStep(std::abs(ValueAt(at.x()) - GetPos()));

    if (GetThumbRect().contains(at)) {
        QSlider::mousePressEvent(event);  // a drag of the thumb
        return;
    }
    // A press on the channel: one page towards the pointer now, repeated
    // while the button is held until the thumb reaches the pointer.
    event->accept();
    m_bChannelPress = true;
    if (PageTowards(at.x()))
        m_tmRepeat.start(kRepeatDelayMs, this);
}

bool CMySliderControl::PageTowards(int x)
{
    const QRect thumb = GetThumbRect();
    int action = QAbstractSlider::SliderNoAction;
    if (x < thumb.left())
        action = QAbstractSlider::SliderPageStepSub;
    else if (x > thumb.right())
        action = QAbstractSlider::SliderPageStepAdd;
    if (action == QAbstractSlider::SliderNoAction || (m_nRepeatAction && action != m_nRepeatAction))
        return false;
    m_nRepeatAction = action;
    triggerAction(static_cast<QAbstractSlider::SliderAction>(action));
    update();
    return true;
}

void CMySliderControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_tmRepeat.timerId()) {
        QSlider::timerEvent(event);
        return;
    }
    if (!m_bChannelPress || !PageTowards(m_nPointerX))
        m_tmRepeat.stop();
    else
        m_tmRepeat.start(kRepeatPeriodMs, this);
}

void CMySliderControl::mouseMoveEvent(QMouseEvent* event)
{
    m_nPointerX = event->position().toPoint().x();
    // While held, the repeated page steps keep heading for the pointer.
    if ((event->buttons() & Qt::LeftButton) && GetChannelRect().width() > 0)
        setPageStep(std::abs(ValueAt(m_nPointerX) - GetPos()));
    QSlider::mouseMoveEvent(event);
}

void CMySliderControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bChannelPress && event->button() == Qt::LeftButton) {
        m_tmRepeat.stop();
        m_bChannelPress = false;
        m_nRepeatAction = 0;
        event->accept();
        Notify(kActionEnded);
        return;
    }
    QSlider::mouseReleaseEvent(event);
}

void CMySliderControl::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!event->isAutoRepeat())
            Notify(kActionEnded);
        break;
    default: break;
    }
    QSlider::keyReleaseEvent(event);
}

}  // namespace video
