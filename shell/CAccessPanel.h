#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace shell {

// The panel the "无障碍" button opens: two large switches, "大字" (large
// text and high contrast) and "朗读" (read aloud), and "关闭". Without a
// voice the read-aloud switch is shown disabled with the note "朗读不可用".
class CAccessPanel final : public QFrame {
    Q_OBJECT
public:
    explicit CAccessPanel(QWidget* parent = nullptr);

    // Shows the switches as the modes are, without signalling.
    void SetModes(bool largeText, bool readAloud);
    void SetReadAloudAvailable(bool available);
    // Places the panel just above `anchor` (in the parent's coordinates),
    // sized for a screen `screenHeight` pixels high.
    void PlaceAbove(const QRect& anchor, int screenHeight);

    QPushButton* LargeTextSwitch() const { return m_btnLarge; }
    QPushButton* ReadAloudSwitch() const { return m_btnRead; }
    QPushButton* CloseButton() const { return m_btnClose; }

signals:
    void largeTextToggled(bool on);
    void readAloudToggled(bool on);
    void closeRequested();

private:
    Q_DISABLE_COPY_MOVE(CAccessPanel)

    void ShowState(QPushButton* button);

    QLabel* m_stcTitle = nullptr;
    QPushButton* m_btnLarge = nullptr;
    QPushButton* m_btnRead = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLabel* m_stcUnavailable = nullptr;
};

}  // namespace shell
