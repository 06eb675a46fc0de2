#include "app/CFolivarApp.h"

#include "library/Catalogue.h"
#include "shell/CFolivarDlg.h"

bool CFolivarApp::InitInstance()
{
    // The framework's own start-up steps (control classes, container
    // support, profile key, look) are done by Qt when the application is
    // created; what remains is the settings read and the main window.
    m_bOnline = catalogue::ReadOnlineFlag(catalogue::StartupSetIniPath());

    CFolivarDlg dlg;
    dlg.DoModal();
    return false;
}
