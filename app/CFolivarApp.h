#pragma once

// The application object: exactly one per process. It reads the online flag
// and runs the main window; the process ends when the window closes.
class CFolivarApp final {
public:
    CFolivarApp() { Current() = this; }
    ~CFolivarApp() { Current() = nullptr; }
    CFolivarApp(const CFolivarApp&) = delete;
    CFolivarApp& operator=(const CFolivarApp&) = delete;

    // 1 when newspapers open from their web addresses, 0 when they open
    // from local mirror pages. Read by the content tree, written by the
    // settings page; GUI thread only.
    int m_bOnline = 0;

    // Start-up: reads the online flag and runs the main window modally.
    // Always returns false: there is no message loop after the window.
    bool InitInstance();

    // The one application object, or nullptr outside its lifetime.
    static CFolivarApp*& Current()
    {
        static CFolivarApp* app = nullptr;
        return app;
    }
};
