#include "platform/x11/Dpms.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <memory>

namespace platform::x11 {
namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// A connection of its own for the few calls a day: the kiosk's other X
// connections are not shared across modules.
DisplayPtr Open()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

bool Capable(Display* display)
{
    int event = 0, error = 0;
    return display && DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
}

}  // namespace

bool DisplayPowerAvailable()
{
    const DisplayPtr display = Open();
    return Capable(display.get());
}

bool SetDisplayPower(bool on)
{
    const DisplayPtr display = Open();
    if (!Capable(display.get()))
        return false;
    // Forcing a level needs DPMS enabled; the server's own timeouts stay as
    // they were set.
    DPMSEnable(display.get());
    const bool ok = DPMSForceLevel(display.get(), on ? DPMSModeOn : DPMSModeOff);
    XSync(display.get(), False);
    return ok;
}

}  // namespace platform::x11
