#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Switches on Xlib's thread locks, once, before a connection that more than
// one thread uses is opened.
void InitXlibThreads();

// Xlib has one error handler for the whole process, and without one it
// ends the program on any error. An ErrorTrap marks one of our own
// connections: its errors (a window that vanished under a request, a grab
// another client holds) are counted, never fatal. Errors on every other
// connection go on to the handler that was there before, so whoever owns
// those connections keeps its own handling.
//
// The chaining handler is installed once, when the first trap is set, and
// stays: nothing swaps handlers back and forth around calls, which would
// race with another thread doing the same. A library that carries this
// code installs it once for itself, chained to the one before.
class ErrorTrap final {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // False when every slot is taken: the display's errors then go on to
    // the handler before ours.
    bool valid() const { return m_nSlot >= 0; }
    // Errors on the display since the trap was set.
    int errors() const;

private:
    int m_nSlot = -1;
};

}  // namespace platform::x11
