#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QTimer>

namespace platform::ui {

// A push button drawn from two pictures: one while the pointer is over it
// or pressing it, one otherwise. Around the picture the parent shows
// through, so the buttons sit on the skin and float over the viewers.
class CButtonST final : public QAbstractButton {
    Q_OBJECT
public:
    enum Align {
        ALIGN_HORIZ = 0,  // picture left of the text
        ALIGN_VERT = 1,  // picture above the text
    };

    explicit CButtonST(QWidget* parent = nullptr);

    // `in`: shown while the pointer is over the button or pressing it;
    // `out`: shown otherwise.
    void SetBitmaps(const QPixmap& in, const QPixmap& out);
    void SetAlign(Align align);
    void SetColorIn(const QColor& color);  // text colour under the pointer
    void SetColorOut(const QColor& color);  // text colour otherwise
    void DrawTransparent(bool transparent);

    // The picture shown now, for tests and for the accessibility layer.
    bool IsShowingInBitmap() const;
    const QPixmap& BitmapIn() const { return m_bmpIn; }
    const QPixmap& BitmapOut() const { return m_bmpOut; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CButtonST)

    // Drops the hover (and a press whose release went elsewhere) once the
    // pointer is no longer over the button: the button may move away from
    // a pointer that stays still, and a leave can be lost on the way
    // through a viewer, so the pointer is looked at, not only told about.
    void CheckPointer();

    QPixmap m_bmpIn;
    QPixmap m_bmpOut;
    Align m_nAlign = ALIGN_HORIZ;
    QColor m_crIn;
    QColor m_crOut;
    bool m_bTransparent = false;
    bool m_bHover = false;
    QTimer m_tmrPointer;  // runs while the hover picture is shown
};

}  // namespace platform::ui
