#pragma once

#include <QDialog>
#include <QPointer>

namespace library {
class CKioskSettings;
}  // namespace library
class QPushButton;
class QTabWidget;

namespace admin {

class CArticleDlg;
class CPaperDlg;

// The administrator console: a tabbed sheet with the general settings page
// and the upload page, "关闭" to go back to the kiosk and "退出系统" to end
// it. Run it modally from the main window after the password:
//
//     CTabDlg console(mainWindow);
//     console.exec();
//
// "退出系统" (ExitKiosk) first emits closeArWindow() — connect it with a
// direct connection to whatever closes the AR program's window; it must
// return once that window has handled its close request — then closes the
// console and calls close() on the main window, which ends the kiosk.
class CTabDlg final : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is the kiosk's main window: it receives the refresh
    // event after an upload and the close request of "退出系统".
    // `settings` is the kiosk's run-time settings the pages change; null: none.
    explicit CTabDlg(QWidget* mainWindow = nullptr, library::CKioskSettings* settings = nullptr);
    ~CTabDlg() override;

    // The pages' apply handler: closes the AR window, the console and the
    // main window. Returns true.
    bool ExitKiosk();

    QWidget* MainWindow() const { return m_pMainWnd; }
    library::CKioskSettings* Settings() const { return m_pSettings; }

signals:
    // Step 1 of ExitKiosk: close the AR program's window, if it is open.
    void closeArWindow();

private:
    Q_DISABLE_COPY_MOVE(CTabDlg)

    // Pages, in tab order.
    CPaperDlg* m_pagePaper = nullptr;
    CArticleDlg* m_pageArticle = nullptr;
    QTabWidget* m_tabs = nullptr;

    // The sheet's buttons. OK and Help are hidden; Cancel ("关闭") sits in
    // Help's place; Apply ("退出系统") stays in its own, always enabled.
    QPushButton* m_btnOK = nullptr;  // 1
    QPushButton* m_btnCancel = nullptr;  // 2
    QPushButton* m_btnApply = nullptr;  // 12321
    QPushButton* m_btnHelp = nullptr;  // 9

    void OnInitDialog();
    void OnApply();

    QPointer<QWidget> m_pMainWnd;
    library::CKioskSettings* m_pSettings;
};

}  // namespace admin
