#pragma once

namespace library {

// The kiosk's settings that live for the whole run: read once at start-up,
// and changed by the console while the kiosk runs. The application object
// owns the one instance and hands it to the main window (which reads it)
// and through it to the console (which writes it). GUI thread only.
class CKioskSettings final {
public:
    // True when newspapers open from their web addresses, false when they
    // open from local mirror pages.
    bool IsOnline() const { return m_bOnline; }
    void SetOnline(bool online) { m_bOnline = online; }

private:
    bool m_bOnline = false;
};

}  // namespace library
