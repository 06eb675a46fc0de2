#pragma once

#include <QAbstractButton>
#include <QTimer>

namespace shell {

// The "无障碍" button: the accessibility symbol (a figure with open arms in
// a circle), always at the same place in the bottom band so staff can mark
// it with a tactile sticker. A tap is an ordinary click; holding it for two
// seconds gives longPressed() instead, and the release then clicks nothing.
class CAccessButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CAccessButton(QWidget* parent = nullptr);

    static constexpr int kLongPressMs = 2000;

    QSize sizeHint() const override;

signals:
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CAccessButton)

    QTimer m_tmHold;  // runs while the button is held
    bool m_bLongFired = false;  // this press already was a long press
};

}  // namespace shell
