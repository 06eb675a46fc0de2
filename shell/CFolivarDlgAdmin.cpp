#include "shell/CFolivarDlg.h"

#include "admin/CDlgPassword.h"
#include "admin/CTabDlg.h"
#include "reading/ReadingRecorder.h"

namespace shell {

// The way to the administrator console: the password, then the console.
void CFolivarDlg::RunAdministration()
{
    admin::CDlgPassword password(this, LargeTextPx());
    m_dlgPassword = &password;
    const int answer = password.exec();
    m_dlgPassword = nullptr;
    if (answer != QDialog::Accepted)
        return;
    // The statistics page reads the file: what was counted so far goes in first.
    m_reading->Flush();
    m_reading->WaitWritten(2000);
    admin::CTabDlg console(this, m_pSettings);
    // "退出系统" first asks for the AR window to be closed; from then on the
    // close request that follows may end the kiosk.
    connect(
        &console, &admin::CTabDlg::closeArWindow, this,
        [this] {
            CloseArWindow();
            m_bExitRequested = true;
        },
        Qt::DirectConnection);
    m_bConsoleOpen = true;
    console.exec();
    m_bConsoleOpen = false;
    m_tmLastInput.start();  // the idle time counts from the console's close
}

}  // namespace shell
