/*
 * Swallows middle and right button events by grabbing those buttons on the default root window
 * over a private X connection. Set opens the connection, grabs, and stores its state only once
 * both grabs have held; a thread then discards what the grabs deliver. Release wakes that thread
 * through an eventfd, joins it and takes the connection down. The display pointer doubles as the
 * "is set" flag, and one lock serialises both calls.
 */
#include "hookwell/hookwell.h"

#include "platform/x11/XlibErrors.h"

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// The buttons the hook swallows.
constexpr unsigned int kButtons[] = {Button2, Button3};

class Hook {
public:
    bool Set()
    {
        std::lock_guard lock(m_lock);
        if (m_display)
            return true;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            XCloseDisplay(display);
            return false;
        }
        // Errors on the hook's own connection (a grab another client holds)
        // must not end the host program; they are counted instead.
        auto trap = std::make_unique<platform::x11::ErrorTrap>(display);
        const Window root = DefaultRootWindow(display);
        for (unsigned int button : kButtons) {
            // AnyModifier covers every modifier combination, so a click with Shift or Num Lock on
            // is caught too. The async modes keep the pointer from freezing while the thread has
            // yet to read the event.
            XGrabButton(display, button, AnyModifier, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                        GrabModeAsync, None, None);
        }
        // XGrabButton has no reply; this round trip makes sure a refusal has arrived before the
        // errors are counted.
        XSync(display, False);
        if (!trap->valid() || trap->errors() > 0) {
            // Another program holds these buttons already.
            XCloseDisplay(display);
            close(wake);
            return false;
        }
        m_display = display;
        m_errorTrap = std::move(trap);
        m_wake = wake;
        // Drain gets copies and never takes m_lock, so Release can hold the lock while it joins.
        m_thread = std::thread(&Hook::Drain, display, wake);
        return true;
    }

    bool Release()
    {
        std::lock_guard lock(m_lock);
        if (!m_display)
            return true;
        const uint64_t one = 1;
        if (write(m_wake, &one, sizeof one) != sizeof one)
            return false;
        // From here on only this thread uses the connection.
        m_thread.join();
        const Window root = DefaultRootWindow(m_display);
        for (unsigned int button : kButtons)
            XUngrabButton(m_display, button, AnyModifier, root);
        XCloseDisplay(m_display);  // also gives back any grab left
        m_errorTrap.reset();
        close(m_wake);
        m_display = nullptr;
        m_wake = -1;
        return true;
    }

    ~Hook() { Release(); }

private:
    // Reads and drops the swallowed clicks until woken to stop.
    static void Drain(Display* display, int wake)
    {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            // Empty Xlib's own queue before sleeping: events already read into it no longer make
            // the socket readable, so poll could wait with clicks still queued.
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
            }
            if (poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            if (fds[0].revents & (POLLERR | POLLHUP))
                return;
        }
    }

    std::mutex m_lock;  // guards everything below
    Display* m_display = nullptr;
    std::unique_ptr<platform::x11::ErrorTrap> m_errorTrap;  // while m_display is open
    int m_wake = -1;
    std::thread m_thread;
};

Hook g_hook;

}  // namespace

extern "C" HOOKWELL_API int SetHook(void)
{
    return g_hook.Set() ? 1 : 0;
}

extern "C" HOOKWELL_API int ReleaseHook(void)
{
    return g_hook.Release() ? 1 : 0;
}
