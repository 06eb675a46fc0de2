#pragma once

#include <QDialog>

namespace platform::ui {
struct SkinColours;
}
class QLabel;
class QPushButton;

namespace shell {

// The question the kiosk asks before it goes back to the start: "还在阅读吗？"
// with a large countdown and a large "继续阅读" button. A window of its own
// above everything of the kiosk (the wall, the video and the full-view
// window are native windows a child widget could not cover). It never takes
// the focus and is never modal: any touch anywhere answers it, and the main
// window decides what a touch means.
class CIdleWarning final : public QDialog {
    Q_OBJECT
public:
    explicit CIdleWarning(QWidget* parent);

    // Shows the question centred on `screen` (global coordinates).
    void ShowOver(const QRect& screen, int nSeconds);
    // Light on black for a visitor who chose large text, else the skin's
    // colours.
    void SetHighContrast(bool on);
    // The seconds left, as the countdown shows them.
    void SetSecondsLeft(int nSeconds);
    int SecondsLeft() const { return m_nSeconds; }

    QPushButton* ContinueButton() const { return m_btnContinue; }

Q_SIGNALS:
    // The visitor tapped "继续阅读".
    void Continue();

private:
    Q_DISABLE_COPY_MOVE(CIdleWarning)

    void LayoutFor(const QRect& screen);
    void ApplyColours(const platform::ui::SkinColours& skin);

    QLabel* m_stcQuestion = nullptr;
    QLabel* m_stcCountdown = nullptr;
    QPushButton* m_btnContinue = nullptr;
    int m_nSeconds = 0;
};

}  // namespace shell
