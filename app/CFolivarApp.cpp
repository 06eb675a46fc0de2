#include "app/CFolivarApp.h"

#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/files/PendingFile.h"
#include "platform/log/Log.h"
#include "shell/CFolivarDlg.h"

namespace app {

bool CFolivarApp::InitInstance()
{
    // The framework's own start-up steps (control classes, container
    // support, profile key, look) are done by Qt when the application is
    // created; what remains is the settings read and the main window.
    // A copy or settings write cut short by a kill or power cut may have
    // left a hidden temporary file under Storage; it is never used again.
    platform::files::removeStaleTemporaries(platform::files::toPath(catalogue::StorageRoot()));
    const QString setIni = catalogue::SetIni();
    m_settings.SetOnline(catalogue::ReadOnlineFlag(setIni) != 0);
    const QString folder = platform::files::programFolder();
    qCInfo(lcStart).noquote() << "program folder" << folder << "; settings" << setIni << "; newspapers open"
                              << (m_settings.IsOnline() ? "online" : "offline (local mirrors)");

    shell::CFolivarDlg dlg(nullptr, &m_settings);
    dlg.DoModal();
    return false;
}

}  // namespace app
