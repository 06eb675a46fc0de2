#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QSlider>

#include <memory>

class QProxyStyle;

namespace video {

// Horizontal scroll notification codes that the slider hands its owner.
enum SliderScrollCode {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// The video view's horizontal trackbar: the thumb is a bitmap, the
// background a snapshot of the parent behind the control (taken once, at
// the first paint), and a press on the channel moves the thumb by one page
// that lands on the value under the pointer. Range, position and the scroll
// notifications to the owner behave like a plain trackbar's.
class CMySliderControl final : public QSlider {
    Q_OBJECT
public:
    explicit CMySliderControl(QWidget* parent = nullptr);
    ~CMySliderControl() override;

    // Called by the owner before binding: the small (10 x 10) thumb of the
    // volume slider instead of the tall (10 x 19) one.
    void SetSmallThumb(bool small);

    // Binds the control for use: loads the thumb picture SetSmallThumb
    // chose. The owner calls it once, after choosing.
    void PreSubclassWindow();

    // Large text: a thumb `thumbPx` pixels wide that a finger holds, drawn
    // light on black with a thick channel instead of the pictures; 0 gives
    // the skin's slider again.
    void SetLargeThumb(int thumbPx);
    int LargeThumb() const { return m_nLargeThumb; }

    // Trackbar operations.
    void SetRange(int nMin, int nMax, bool bRedraw = false);
    void SetPos(int nPos);  // with redraw
    int GetPos() const;
    int GetRangeMin() const { return minimum(); }
    int GetRangeMax() const { return maximum(); }
    void SetPageSize(int nSize) { setPageStep(nSize); }
    int GetPageSize() const { return pageStep(); }
    // The channel the thumb runs in and the thumb, in client coordinates.
    QRect GetChannelRect() const;
    QRect GetThumbRect() const;
    // The value under client x: the channel's left edge is the minimum, its
    // right edge the maximum (clamped outside the channel).
    int ValueAt(int x) const;

    // The thumb picture loaded at binding (null before).
    const QPixmap& ThumbBitmap() const { return m_bmpThumb; }
    // The background snapshot (null until the first paint).
    const QImage& BackgroundSnapshot() const { return m_imgBackground; }

    // The notification code for a slider action (QAbstractSlider::SliderAction
    // or one of the two below), -1 for none. The one place where the
    // toolkit's actions become the owner's codes.
    static constexpr int kActionThumbReleased = 100;
    static constexpr int kActionEnded = 101;
    static int ScrollCode(int action);

signals:
    // A horizontal scroll notification: `code` is a SliderScrollCode,
    // `position` the slider's position after the action.
    void HScroll(CMySliderControl* slider, int code, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool m_bSmallThumb = false;  // see SetSmallThumb
    int m_nLargeThumb = 0;  // see SetLargeThumb
    Q_DISABLE_COPY_MOVE(CMySliderControl)

    void Notify(int action);
    // What the parent paints (without its children) under the control now.
    QImage RenderBehind() const;
    void PaintChannelBackground(QPainter& painter);
    void PaintLarge(QPainter& painter);
    // One page step towards the pointer; false when the pointer is on the
    // thumb or past it, so the step is not taken.
    bool PageTowards(int x);

    std::unique_ptr<QProxyStyle> m_pStyle;
    QImage m_imgBackground;  // the one-time snapshot
    QPixmap m_bmpThumb;
    QBasicTimer m_tmRepeat;  // page steps repeat while the button is held on the channel
    int m_nRepeatAction = 0;
    int m_nPointerX = 0;  // the pointer's x at the last press or move
    bool m_bChannelPress = false;
};

}  // namespace video
