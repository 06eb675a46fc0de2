#pragma once

#include <QWidget>

#include <functional>

namespace shell {

// The kiosk's own black window over the whole screen while the library is
// closed: what visitors see where the display cannot be switched off, and
// what catches the touch that wakes a switched-off one. It stands above
// every other window (the window manager does not place it), shows no
// cursor, and reports a press to `onTouch`.
class CDarkScreen final : public QWidget {
    Q_OBJECT
public:
    CDarkScreen(QWidget* owner, std::function<void()> onTouch);
    ~CDarkScreen() override;

    // Covers `screen` (global coordinates) and stands above everything.
    void Cover(const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CDarkScreen)

    std::function<void()> m_fnTouch;
};

}  // namespace shell
