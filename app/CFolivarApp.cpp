#include "app/CFolivarApp.h"

#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/log/Log.h"
#include "shell/CFolivarDlg.h"

bool CFolivarApp::InitInstance()
{
    // The framework's own start-up steps (control classes, container
    // support, profile key, look) are done by Qt when the application is
    // created; what remains is the settings read and the main window.
    const QString setIni = catalogue::StartupSetIniPath();
    m_bOnline = catalogue::ReadOnlineFlag(setIni);
    qCInfo(lcStart).noquote() << "program folder" << platform::files::programFolder() << "; settings"
                              << setIni << "; newspapers open" << (m_bOnline ? "online" : "offline (local mirrors)");

    CFolivarDlg dlg;
    dlg.DoModal();
    return false;
}
