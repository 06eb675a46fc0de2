#pragma once

// The display's power, through the X server's DPMS extension: a real
// monitor is switched off while the library is closed. Virtual servers
// (Xvfb) and some drivers have no DPMS; the caller then keeps the screen
// dark with a black window of its own. For the GUI thread.
namespace platform::x11 {

// True when the server can switch its display off.
bool DisplayPowerAvailable();
// Switches the display off (`on` false) or on now; false when the server
// cannot. Input wakes a switched-off display by itself.
bool SetDisplayPower(bool on);

}  // namespace platform::x11
