/*
 * Finds and controls top-level windows over one shared xcb connection. Each public call takes
 * g_lock, gets the connection (opened or reopened as needed) and then queries or changes the
 * window. When an EWMH manager answers, focus and window states go to it as requests; otherwise
 * the window tree, stacking and focus are used directly. Changes are queued and then flushed, so a
 * true result mostly means sent, not yet carried out. The lock is not recursive: the helpers
 * expect it to be held, and a public call must release it before calling another.
 */
#include "platform/x11/Windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::x11 {
namespace {

// Replies from xcb are malloc'ed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Ties a reply to free(). A failed request gives a null reply, which becomes an empty pointer that
// tests false, so callers check the result before reading it.
template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// One connection for the GUI thread's window work, opened on first use.
class Connection {
public:
    Connection()
    {
        // xcb_connect returns an object even on failure, and that object must still be
        // disconnected. Setting m_conn to null afterwards marks the failure for ok() and the
        // destructor. The call also fills m_nScreen from the display name.
        m_conn = xcb_connect(nullptr, &m_nScreen);
        if (xcb_connection_has_error(m_conn)) {
            xcb_disconnect(m_conn);
            m_conn = nullptr;
            return;
        }
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_conn, &m_ewmh);
        m_bEwmh = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
        // Without EWMH data the screens table cannot be used, so the root is looked up in the
        // connection's setup data instead.
        m_root = m_bEwmh ? xcb_window_t(m_ewmh.screens[m_nScreen]->root) : screenRoot();
        m_atomMotif = atom("_MOTIF_WM_HINTS");
        m_atomProtocols = atom("WM_PROTOCOLS");
        m_atomDelete = atom("WM_DELETE_WINDOW");
        m_atomWmState = atom("WM_STATE");
    }
    ~Connection()
    {
        // Each part is released only if it was set up: a failed connect leaves m_bEwmh false and
        // m_conn null, so neither branch runs.
        if (m_bEwmh)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // An xcb connection that has failed stays failed, so once this turns false it remains so for
    // this object; connection() then builds a new one.
    bool ok() const { return m_conn && !xcb_connection_has_error(m_conn); }
    xcb_connection_t* c() const { return m_conn; }
    // Null when the EWMH atoms could not be set up. Callers test it, or use it only after
    // managed() has returned true, which implies it is not null.
    xcb_ewmh_connection_t* ewmh() { return m_bEwmh ? &m_ewmh : nullptr; }
    xcb_window_t root() const { return m_root; }
    int screen() const { return m_nScreen; }
    xcb_atom_t motif() const { return m_atomMotif; }
    xcb_atom_t protocols() const { return m_atomProtocols; }
    xcb_atom_t deleteWindow() const { return m_atomDelete; }
    xcb_atom_t wmState() const { return m_atomWmState; }

    // A window manager that speaks EWMH is running. Its check window names
    // itself; a manager that ended without cleaning up leaves the root's
    // property pointing at a window that is gone.
    bool managed()
    {
        // Asked anew on each call, so a manager that starts or ends later is noticed, at the price
        // of up to two round trips. The && order matters: the first reply fills `check` before the
        // second request uses it as its window.
        if (!ewmh())
            return false;
        xcb_window_t check = 0;
        xcb_window_t self = 0;
        return xcb_ewmh_get_supporting_wm_check_reply(&m_ewmh, xcb_ewmh_get_supporting_wm_check(&m_ewmh, m_root),
                                                      &check, nullptr)
               && check != 0
               && xcb_ewmh_get_supporting_wm_check_reply(&m_ewmh, xcb_ewmh_get_supporting_wm_check(&m_ewmh, check),
                                                         &self, nullptr)
               && self == check;
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 means the atom is created when the server does not know it yet, so NONE comes back
        // only when the request itself fails.
        auto reply = own(xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    xcb_window_t screenRoot() const
    {
        // Steps to the screen numbered m_nScreen: 0 takes the first without a step, 1 steps once.
        // A number past the last screen leaves rem at 0 and gives root 0.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < m_nScreen && it.rem; ++i)
            xcb_screen_next(&it);
        return it.rem ? it.data->root : 0;
    }

    xcb_connection_t* m_conn = nullptr;
    int m_nScreen = 0;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_bEwmh = false;
    xcb_window_t m_root = 0;
    xcb_atom_t m_atomMotif = XCB_ATOM_NONE;
    xcb_atom_t m_atomProtocols = XCB_ATOM_NONE;
    xcb_atom_t m_atomDelete = XCB_ATOM_NONE;
    xcb_atom_t m_atomWmState = XCB_ATOM_NONE;
};

std::mutex g_lock;  // guards g_connection
// Null until first use. connection() may replace the object, so a pointer taken from it is valid
// only while g_lock stays held.
std::unique_ptr<Connection> g_connection;

// The connection, reopened after the display went away.
Connection* connection()
{
    // Call with g_lock held. A new Connection reads its atoms and root again, since the old values
    // belong to the old server session. If opening fails, the failed object is kept and the next
    // call tries again.
    if (!g_connection || !g_connection->ok())
        g_connection = std::make_unique<Connection>();
    return g_connection->ok() ? g_connection.get() : nullptr;
}

std::vector<xcb_window_t> children(Connection& x, xcb_window_t parent)
{
    // The ids are copied out because the reply's memory is freed on return. They run from the
    // bottom of the stack to the top; a parent that is gone gives an empty list.
    std::vector<xcb_window_t> out;
    auto tree = own(xcb_query_tree_reply(x.c(), xcb_query_tree(x.c(), parent), nullptr));
    if (!tree)
        return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    out.assign(kids, kids + xcb_query_tree_children_length(tree.get()));
    return out;
}

std::vector<xcb_window_t> topLevels(Connection& x)
{
    std::vector<xcb_window_t> out;
    // The manager's client list is preferred because it names the clients themselves, not their
    // frames. An unreadable or empty list falls through to walking the tree.
    if (xcb_ewmh_connection_t* e = x.managed() ? x.ewmh() : nullptr) {
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_reply(e, xcb_ewmh_get_client_list(e, x.screen()), &list, nullptr)) {
            out.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        if (!out.empty())
            return out;
    }
    // No window manager list: the root's children, and theirs for managers
    // that put frames around clients.
    for (xcb_window_t w : children(x, x.root())) {
        // Outer windows come before their inner ones, so when a frame and its client carry the
        // same title, a search by title returns the frame.
        out.push_back(w);
        for (xcb_window_t inner : children(x, w))
            out.push_back(inner);
    }
    return out;
}

std::string stringProperty(Connection& x, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts four-byte units, so at most 16384 bytes are read and a longer value is
    // cut. A missing property has format 0 and fails the check below. Zero bytes inside the value
    // are kept; classIs relies on them.
    auto reply = own(xcb_get_property_reply(x.c(), xcb_get_property(x.c(), 0, w, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::string title(Connection& x, xcb_window_t w)
{
    // An empty _NET_WM_NAME counts as missing. WM_NAME is read with any type, because clients
    // store it in more than one text encoding; its bytes are returned unconverted.
    if (xcb_ewmh_connection_t* e = x.ewmh()) {
        const std::string utf8 = stringProperty(x, w, e->_NET_WM_NAME, e->UTF8_STRING);
        if (!utf8.empty())
            return utf8;
    }
    return stringProperty(x, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
}

bool classIs(Connection& x, xcb_window_t w, const char* wmClass)
{
    // WM_CLASS holds "instance\0class\0".
    const std::string value = stringProperty(x, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // For "xterm\0XTerm\0" the split is at 5, the rest is "XTerm\0", and dropping the closing zero
    // leaves "XTerm" to compare. A value without a zero has no class part and never matches.
    const size_t split = value.find('\0');
    if (split == std::string::npos)
        return false;
    std::string cls = value.substr(split + 1);
    if (!cls.empty() && cls.back() == '\0')
        cls.pop_back();
    return cls == wmClass;
}

bool exists(Connection& x, xcb_window_t w)
{
    // Id 0 is refused without asking the server. Otherwise this waits for a reply, and a window
    // that is gone yields none.
    return w && own(xcb_get_window_attributes_reply(x.c(), xcb_get_window_attributes(x.c(), w), nullptr));
}

void sendState(Connection& x, xcb_window_t w, xcb_ewmh_wm_state_action_t action, xcb_atom_t a, xcb_atom_t b = 0)
{
    // Needs EWMH data, which is not tested here. One message carries a single action for at most
    // two states; `b` as 0 means there is no second one.
    xcb_ewmh_connection_t* e = x.ewmh();
    xcb_ewmh_request_change_wm_state(e, x.screen(), w, action, a, b, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
}

void restack(Connection& x, xcb_window_t w, uint32_t mode)
{
    // With no sibling named, the window moves to the top or bottom of all its siblings. This
    // happens once and does not hold it there. The request is only queued; the caller flushes.
    xcb_configure_window(x.c(), w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

}  // namespace

WindowId FindTopLevelWindow(const std::string& utf8Title, const char* wmClass)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x)
        return 0;
    for (xcb_window_t w : topLevels(*x)) {
        // The class is read only after the title matches, which saves a round trip for each other
        // window.
        if (title(*x, w) == utf8Title && (!wmClass || classIs(*x, w, wmClass)))
            return w;
    }
    return 0;
}

bool RequestRepaint(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !window)
        return false;
    // Supplies the size for the event and at the same time shows that the window exists.
    auto geometry = own(xcb_get_geometry_reply(x->c(), xcb_get_geometry(x->c(), window), nullptr));
    if (!geometry)
        return false;
    // A sent event is always 32 bytes on the wire.
    union {
        xcb_expose_event_t expose;
        char bytes[32];
    } event{};
    // x, y and count stay 0: the area starts at the window's top left corner and no further Expose
    // belongs to this series.
    event.expose.response_type = XCB_EXPOSE;
    event.expose.window = window;
    event.expose.width = geometry->width;
    event.expose.height = geometry->height;
    // The checked request waits for the server's verdict and returns an error or null, so an empty
    // pointer means success. The wait also sends the request, so no flush is needed.
    return !own(
        xcb_request_check(x->c(), xcb_send_event_checked(x->c(), 0, window, XCB_EVENT_MASK_EXPOSURE, event.bytes)));
}

bool MoveWindow(WindowId window, int px, int py, int width, int height)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window) || width <= 0 || height <= 0)
        return false;
    // The order must follow the mask bits: x, y, width, height. Negative positions survive the
    // cast, as the server reads the low 16 bits as signed: -5 becomes 0xFFFFFFFB, whose low half
    // 0xFFFB is -5 again.
    const uint32_t values[] = {static_cast<uint32_t>(px), static_cast<uint32_t>(py), static_cast<uint32_t>(width),
                               static_cast<uint32_t>(height)};
    xcb_configure_window(x->c(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    return xcb_flush(x->c()) > 0;
}

bool ShowWindow(WindowId window, bool show)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window))
        return false;
    if (show)
        xcb_map_window(x->c(), window);
    else
        xcb_unmap_window(x->c(), window);
    return xcb_flush(x->c()) > 0;
}

bool IsWindowVisible(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x)
        return false;
    auto attrs = own(xcb_get_window_attributes_reply(x->c(), xcb_get_window_attributes(x->c(), window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a mapped client inside
    // an unmapped frame counts as not visible.
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool SetForegroundWindow(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window))
        return false;
    // A manager decides on focus and stacking itself, so it is asked to activate the window.
    // Without one, both are set here.
    if (x->managed()) {
        xcb_ewmh_request_change_active_window(x->ewmh(), x->screen(), window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, 0);
    } else {
        restack(*x, window, XCB_STACK_MODE_ABOVE);
        // The server rejects focus on a window that is not viewable, so the state is checked
        // first. If the window later stops being viewable, the focus reverts to PointerRoot.
        auto attrs = own(xcb_get_window_attributes_reply(x->c(), xcb_get_window_attributes(x->c(), window), nullptr));
        if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE)
            xcb_set_input_focus(x->c(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    return xcb_flush(x->c()) > 0;
}

bool RaiseWindow(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window))
        return false;
    restack(*x, window, XCB_STACK_MODE_ABOVE);
    return xcb_flush(x->c()) > 0;
}

bool IsForegroundWindow(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !window)
        return false;
    if (x->managed()) {
        xcb_window_t active = 0;
        return xcb_ewmh_get_active_window_reply(x->ewmh(), xcb_ewmh_get_active_window(x->ewmh(), x->screen()), &active,
                                                nullptr)
               && active == window;
    }
    // The focus can also be the PointerRoot value, 1, which is no window: the tree query for it
    // then fails and the result is false.
    auto focus = own(xcb_get_input_focus_reply(x->c(), xcb_get_input_focus(x->c()), nullptr));
    if (!focus)
        return false;
    // The focus may sit on a child of the top-level window.
    for (xcb_window_t w = focus->focus; w && w != x->root();) {
        if (w == window)
            return true;
        auto tree = own(xcb_query_tree_reply(x->c(), xcb_query_tree(x->c(), w), nullptr));
        if (!tree)
            break;
        w = tree->parent;
    }
    return false;
}

bool RemoveFrame(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window) || x->motif() == XCB_ATOM_NONE)
        return false;
    // flags: decorations given; functions, decorations, input mode, status.
    const uint32_t hints[5] = {2, 0, 0, 0, 0};
    // The property's type is the same atom as its name, and the five 32-bit items replace any
    // earlier hints as a whole.
    xcb_change_property(x->c(), XCB_PROP_MODE_REPLACE, window, x->motif(), x->motif(), 32, 5, hints);
    // This is the window's own X border, separate from the frame a manager draws around it.
    const uint32_t noBorder = 0;
    xcb_configure_window(x->c(), window, XCB_CONFIG_WINDOW_BORDER_WIDTH, &noBorder);
    return xcb_flush(x->c()) > 0;
}

bool SetAlwaysOnTop(WindowId window, bool above)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, window))
        return false;
    if (x->managed()) {
        // Under a manager the state lasts until it is removed. Without one the window is raised
        // just once, so there is no state to clear when `above` is false.
        sendState(*x, window, above ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE, x->ewmh()->_NET_WM_STATE_ABOVE);
    } else if (above) {
        restack(*x, window, XCB_STACK_MODE_ABOVE);
    }
    return xcb_flush(x->c()) > 0;
}

bool WindowExists(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    return x && exists(*x, window);
}

bool WindowGeometry(WindowId window, int& px, int& py, int& width, int& height)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x)
        return false;
    auto geometry = own(xcb_get_geometry_reply(x->c(), xcb_get_geometry(x->c(), window), nullptr));
    if (!geometry)
        return false;
    // Translating the window's origin gives its inner corner relative to the root, even when a
    // frame is its parent. With a border of 2 and an outer corner at 100, dst_x is 102 and px
    // becomes 100.
    auto translated = own(
        xcb_translate_coordinates_reply(x->c(), xcb_translate_coordinates(x->c(), window, x->root(), 0, 0), nullptr));
    // The outer corner, border included, as MoveWindow places it.
    px = (translated ? translated->dst_x : geometry->x) - geometry->border_width;
    py = (translated ? translated->dst_y : geometry->y) - geometry->border_width;
    width = geometry->width;
    height = geometry->height;
    return true;
}

bool CloseWindowAndWait(WindowId window, int timeoutMs)
{
    {
        // The lock covers only the sending. The wait below calls WindowExists, which takes g_lock
        // itself, so holding it here would deadlock; other threads can also use the connection
        // between checks.
        std::lock_guard lock(g_lock);
        Connection* x = connection();
        if (!x)
            return false;
        if (!exists(*x, window))
            return true;
        xcb_client_message_event_t msg{};
        msg.response_type = XCB_CLIENT_MESSAGE;
        msg.format = 32;
        msg.window = window;
        msg.type = x->protocols();
        msg.data.data32[0] = x->deleteWindow();
        msg.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the message to the client that created the
        // window, whatever events that client has selected.
        xcb_send_event(x->c(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&msg));
        xcb_flush(x->c());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls about every 10 ms. A timeout of 0 skips the loop and leaves one check.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!WindowExists(window))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a window that went away during the last sleep.
    return !WindowExists(window);
}

std::vector<WindowId> FindDocks()
{
    std::lock_guard lock(g_lock);
    std::vector<WindowId> docks;
    Connection* x = connection();
    if (!x || !x->ewmh())
        return docks;
    xcb_ewmh_connection_t* e = x->ewmh();
    for (xcb_window_t w : topLevels(*x)) {
        xcb_ewmh_get_atoms_reply_t types;
        if (!xcb_ewmh_get_wm_window_type_reply(e, xcb_ewmh_get_wm_window_type(e, w), &types, nullptr))
            continue;
        for (uint32_t i = 0; i < types.atoms_len; ++i) {
            // A window may list several types, so the first match ends the search and adds it
            // once. The break leaves only the inner loop, so the reply is still wiped.
            if (types.atoms[i] == e->_NET_WM_WINDOW_TYPE_DOCK) {
                docks.push_back(w);
                break;
            }
        }
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    return docks;
}

bool SetDockOnTop(WindowId dock, bool onTop)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !exists(*x, dock))
        return false;
    xcb_ewmh_connection_t* e = x->ewmh();
    if (x->managed()) {
        // Above and below are separate states, so the opposite one has to be taken away as well.
        // That needs two messages, because a message applies one action to all its states. For
        // onTop true, BELOW is removed and then ABOVE added.
        sendState(*x, dock, onTop ? XCB_EWMH_WM_STATE_REMOVE : XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_BELOW);
        sendState(*x, dock, onTop ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE, e->_NET_WM_STATE_ABOVE);
    } else {
        restack(*x, dock, onTop ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW);
    }
    return xcb_flush(x->c()) > 0;
}

namespace {

constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kIconicState = 3;  // ICCCM WM_STATE

// ICCCM WM_STATE of a client: 0 withdrawn (also when there is none),
// 1 normal, 3 iconic.
uint32_t icccmState(Connection& x, xcb_window_t w)
{
    auto reply =
        own(xcb_get_property_reply(x.c(), xcb_get_property(x.c(), 0, w, x.wmState(), x.wmState(), 0, 2), nullptr));
    // A missing property has format 0. At least four bytes are needed for the state; the second
    // item, the icon window, may be absent and is not read.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

uint8_t mapState(Connection& x, xcb_window_t w, bool* overrideRedirect = nullptr)
{
    // A window that is gone reports unmapped and not override-redirect. The flag is written on
    // every call when a pointer is given.
    auto attrs = own(xcb_get_window_attributes_reply(x.c(), xcb_get_window_attributes(x.c(), w), nullptr));
    if (overrideRedirect)
        *overrideRedirect = attrs && attrs->override_redirect;
    return attrs ? attrs->map_state : uint8_t(XCB_MAP_STATE_UNMAPPED);
}

// Writes the pinned states as the window's own properties: how a client
// asks before the manager takes the window, and all there is without one.
void writePinProperties(Connection& x, xcb_window_t w)
{
    xcb_ewmh_connection_t* e = x.ewmh();
    xcb_atom_t states[] = {e->_NET_WM_STATE_FULLSCREEN, e->_NET_WM_STATE_ABOVE, e->_NET_WM_STATE_STICKY};
    // Replaces the whole state list, so other states the window had set are dropped. Needs EWMH
    // data, which the callers check first.
    xcb_ewmh_set_wm_state(e, w, 3, states);
    xcb_ewmh_set_wm_desktop(e, w, kAllDesktops);
}

void requestPin(Connection& x, xcb_window_t w)
{
    xcb_ewmh_connection_t* e = x.ewmh();
    xcb_ewmh_request_change_wm_desktop(e, x.screen(), w, kAllDesktops, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // Three states do not fit in one message, so sticky goes in a second.
    sendState(x, w, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_FULLSCREEN, e->_NET_WM_STATE_ABOVE);
    sendState(x, w, XCB_EWMH_WM_STATE_ADD, e->_NET_WM_STATE_STICKY);
}

}  // namespace

bool PinWindow(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !x->ewmh() || !exists(*x, window))
        return false;
    const bool managed = x->managed();
    // A window the manager has taken (mapped, or iconified and unmapped)
    // is asked through the manager; its properties are the manager's.
    const bool taken = mapState(*x, window) != XCB_MAP_STATE_UNMAPPED || icccmState(*x, window) != 0;
    // A new window is unmapped with WM_STATE 0, so its properties are written. An iconified one is
    // unmapped too, but its WM_STATE 3 marks it as taken and sends it through the manager.
    if (managed && taken)
        requestPin(*x, window);
    else
        writePinProperties(*x, window);
    return xcb_flush(x->c()) > 0;
}

bool ReadPinState(WindowId window, PinState& state)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !x->ewmh() || !exists(*x, window))
        return false;
    xcb_ewmh_connection_t* e = x->ewmh();
    // The flags below are gathered with |=, so they must start false whatever the caller passed
    // in. When the function returns false earlier, `state` is left untouched.
    state = PinState{};
    state.bManaged = x->managed();
    state.bViewable = mapState(*x, window) == XCB_MAP_STATE_VIEWABLE;
    state.bIconic = icccmState(*x, window) == kIconicState;
    xcb_ewmh_get_atoms_reply_t atoms;
    if (xcb_ewmh_get_wm_state_reply(e, xcb_ewmh_get_wm_state(e, window), &atoms, nullptr)) {
        for (uint32_t i = 0; i < atoms.atoms_len; ++i) {
            const xcb_atom_t a = atoms.atoms[i];
            state.bFullScreen |= a == e->_NET_WM_STATE_FULLSCREEN;
            state.bAbove |= a == e->_NET_WM_STATE_ABOVE;
            state.bSticky |= a == e->_NET_WM_STATE_STICKY;
            // Adds to the WM_STATE result above; either sign is enough to count as iconic.
            state.bIconic |= a == e->_NET_WM_STATE_HIDDEN;
        }
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    if (state.bManaged && !state.bSticky) {
        // A manager without the sticky state keeps a window on every desktop
        // by its desktop number alone.
        bool supported = false;
        xcb_ewmh_get_atoms_reply_t list;
        if (xcb_ewmh_get_supported_reply(e, xcb_ewmh_get_supported(e, x->screen()), &list, nullptr)) {
            for (uint32_t i = 0; i < list.atoms_len; ++i)
                supported |= list.atoms[i] == e->_NET_WM_STATE_STICKY;
            xcb_ewmh_get_atoms_reply_wipe(&list);
        }
        // Sticky is reported as met when the manager does not list the state, so callers do not
        // wait for something it cannot give. bAllDesktops then tells whether the window is on
        // every desktop.
        state.bSticky = !supported;
    }
    uint32_t desktop = 0;
    state.bAllDesktops = xcb_ewmh_get_wm_desktop_reply(e, xcb_ewmh_get_wm_desktop(e, window), &desktop, nullptr)
                         && desktop == kAllDesktops;
    uint32_t showing = 0;
    state.bShowingDesktop =
        state.bManaged
        && xcb_ewmh_get_showing_desktop_reply(e, xcb_ewmh_get_showing_desktop(e, x->screen()), &showing, nullptr)
        && showing != 0;
    return true;
}

bool RestorePinnedWindow(WindowId window)
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x || !x->ewmh() || !exists(*x, window))
        return false;
    xcb_ewmh_connection_t* e = x->ewmh();
    // Showing the desktop is ended first, since it hides windows that are otherwise mapped.
    if (x->managed()) {
        uint32_t showing = 0;
        if (xcb_ewmh_get_showing_desktop_reply(e, xcb_ewmh_get_showing_desktop(e, x->screen()), &showing, nullptr)
            && showing != 0)
            xcb_ewmh_request_change_showing_desktop(e, x->screen(), 0);
    }
    // Mapping an iconified client asks its manager to show it again.
    if (mapState(*x, window) != XCB_MAP_STATE_VIEWABLE)
        xcb_map_window(x->c(), window);
    // The server handles one connection's requests in order, so a manager gets the map request
    // before these pin messages.
    if (x->managed())
        requestPin(*x, window);
    else
        writePinProperties(*x, window);
    restack(*x, window, XCB_STACK_MODE_ABOVE);
    return xcb_flush(x->c()) > 0;
}

WindowId ActiveWindow()
{
    std::lock_guard lock(g_lock);
    Connection* x = connection();
    if (!x)
        return 0;
    if (x->managed()) {
        xcb_window_t active = 0;
        if (xcb_ewmh_get_active_window_reply(x->ewmh(), xcb_ewmh_get_active_window(x->ewmh(), x->screen()), &active,
                                             nullptr))
            return active;
        return 0;
    }
    // None and PointerRoot are special focus values, not windows, so they mean that no window is
    // active.
    auto focus = own(xcb_get_input_focus_reply(x->c(), xcb_get_input_focus(x->c()), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    // The focus may sit on a child: its top-level window is a child of the root.
    for (xcb_window_t w = focus->focus; w && w != x->root();) {
        auto tree = own(xcb_query_tree_reply(x->c(), xcb_query_tree(x->c(), w), nullptr));
        if (!tree)
            return 0;
        // Stops one step below the root: for root > A > B with the focus on B, the walk goes from
        // B to A and returns A. Focus on the root itself skips the loop and gives 0.
        if (tree->parent == x->root())
            return w;
        w = tree->parent;
    }
    return 0;
}

std::vector<WindowId> StackingOrder()
{
    std::lock_guard lock(g_lock);
    std::vector<WindowId> order;
    Connection* x = connection();
    if (!x)
        return order;
    if (x->managed()) {
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_stacking_reply(
                x->ewmh(), xcb_ewmh_get_client_list_stacking(x->ewmh(), x->screen()), &list, nullptr)) {
            for (uint32_t i = 0; i < list.windows_len; ++i) {
                // The manager's list also holds iconified clients and those on other desktops;
                // ones not viewable are left out, and the bottom-to-top order is kept.
                if (mapState(*x, list.windows[i]) == XCB_MAP_STATE_VIEWABLE)
                    order.push_back(list.windows[i]);
            }
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        return order;
    }
    // The root lists its children from the bottom of the stack up.
    for (xcb_window_t w : children(*x, x->root())) {
        // Menus and tooltips set override-redirect to bypass a manager, and that flag is what
        // tells them from ordinary windows here.
        bool menu = false;
        if (mapState(*x, w, &menu) == XCB_MAP_STATE_VIEWABLE && !menu)
            order.push_back(w);
    }
    return order;
}

}  // namespace platform::x11
