#pragma once

#include "library/KioskSettings.h"

namespace app {

// The application object: exactly one per process. It reads the online flag
// and runs the main window; the process ends when the window closes.
class CFolivarApp final {
public:
    CFolivarApp() { Current() = this; }
    ~CFolivarApp() { Current() = nullptr; }
    CFolivarApp(const CFolivarApp&) = delete;
    CFolivarApp& operator=(const CFolivarApp&) = delete;

    // The run-time settings (the online flag), handed to the main window
    // and through it to the console.
    library::CKioskSettings& Settings() { return m_settings; }

    // Start-up: reads the online flag and runs the main window modally.
    // Always returns false: there is no message loop after the window.
    bool InitInstance();

    // The one application object, or nullptr outside its lifetime.
    static CFolivarApp*& Current()
    {
        static CFolivarApp* app = nullptr;
        return app;
    }

private:
    library::CKioskSettings m_settings;
};

}  // namespace app
