#include "platform/x11/XlibErrors.h"

#include <array>
#include <atomic>
#include <mutex>

namespace platform::x11 {
namespace {

// Few connections are ever trapped (Kinemo's, the mouse hook's); the slots
// are read without a lock because Xlib calls the handler from any thread.
struct Slot {
    std::atomic<Display*> display{nullptr};
    std::atomic<int> errors{0};
};
std::array<Slot, 8> g_slots;
std::mutex g_setLock;  // guards g_previous, slot claiming and installing
std::atomic<XErrorHandler> g_previous{nullptr};
bool g_installed = false;

int OnXError(Display* display, XErrorEvent* event)
{
    for (Slot& slot : g_slots) {
        if (slot.display.load() == display) {
            slot.errors.fetch_add(1);
            return 0;
        }
    }
    const XErrorHandler previous = g_previous.load();
    return previous ? previous(display, event) : 0;
}

}  // namespace

void InitXlibThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

ErrorTrap::ErrorTrap(Display* display)
{
    if (!display)
        return;
    std::lock_guard lock(g_setLock);
    for (size_t i = 0; i < g_slots.size(); ++i) {
        Display* expected = nullptr;
        if (g_slots[i].display.load() == nullptr) {
            g_slots[i].errors.store(0);
            if (g_slots[i].display.compare_exchange_strong(expected, display)) {
                m_nSlot = int(i);
                break;
            }
        }
    }
    if (m_nSlot >= 0 && !g_installed) {
        g_previous.store(XSetErrorHandler(OnXError));
        g_installed = true;
    }
}

ErrorTrap::~ErrorTrap()
{
    if (m_nSlot < 0)
        return;
    std::lock_guard lock(g_setLock);
    g_slots[size_t(m_nSlot)].display.store(nullptr);
}

int ErrorTrap::errors() const
{
    return m_nSlot < 0 ? 0 : g_slots[size_t(m_nSlot)].errors.load();
}

}  // namespace platform::x11
