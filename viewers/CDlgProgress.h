#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace viewers {

// The page-load window: a borderless modeless window with the text
// "正在载入..." and a progress bar (range 0 to 100) that the browser's
// progress reports move. It never takes the focus from the page.
class CDlgProgress final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgProgress)
public:
    static constexpr int IDD = 135;
    static constexpr int IDC_PROGRESS = 1020;

    // Created hidden; pParent is the main window it is centred on.
    explicit CDlgProgress(QWidget* pParent = nullptr);

    // Centres the window over its parent (over the screen without one).
    void CenterWindow();
    // Shows how much of the page has loaded, 0 to 100.
    void SetProgress(int percent);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QProgressBar* m_progress = nullptr;
    QLabel* m_stcText = nullptr;
};

}  // namespace viewers
