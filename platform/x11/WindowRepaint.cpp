#include "platform/x11/WindowRepaint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform::x11 {
namespace {

std::mutex g_mutex;                  // guards everything below
Display* g_display = nullptr;
std::chrono::steady_clock::time_point g_nextAttempt{};
bool g_threadsInitialised = false;

// An X error (a window that vanished between listing and reading it) must not
// end the process; errors are simply ignored here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Display* ConnectionLocked()
{
  if (g_display)
    return g_display;
  const auto now = std::chrono::steady_clock::now();
  if (now < g_nextAttempt)
    return nullptr;
  if (!g_threadsInitialised) {
    XInitThreads();
    g_threadsInitialised = true;
  }
  g_display = XOpenDisplay(nullptr);
  if (!g_display)
    g_nextAttempt = now + std::chrono::seconds(5);
  return g_display;
}

std::vector<Window> ClientList(Display* dpy)
{
  std::vector<Window> windows;
  const Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", True);
  if (clientList == None)
    return windows;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), clientList, 0, 65536, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success && data) {
    if (type == XA_WINDOW && format == 32) {
      const auto* ids = reinterpret_cast<const unsigned long*>(data);
      windows.assign(ids, ids + count);
    }
    XFree(data);
  }
  return windows;
}

std::vector<Window> Children(Display* dpy, Window parent)
{
  std::vector<Window> windows;
  Window root = 0, par = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, parent, &root, &par, &kids, &count) && kids) {
    windows.assign(kids, kids + count);
    XFree(kids);
  }
  return windows;
}

bool TitleIs(Display* dpy, Window w, const char* title)
{
  const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after,
                         &data) == Success && data) {
    const bool same = type == utf8 && format == 8 &&
                      std::string(reinterpret_cast<char*>(data), count) == title;
    XFree(data);
    if (type == utf8)
      return same;
  }
  XTextProperty prop{};
  if (!XGetWMName(dpy, w, &prop) || !prop.value)
    return false;
  bool same = false;
  char** list = nullptr;
  int n = 0;
  if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list) {
    same = n > 0 && list[0] && std::strcmp(list[0], title) == 0;
    XFreeStringList(list);
  }
  XFree(prop.value);
  return same;
}

Window FindWindowTitled(Display* dpy, const char* title)
{
  for (Window w : ClientList(dpy))
    if (TitleIs(dpy, w, title))
      return w;
  for (Window top : Children(dpy, DefaultRootWindow(dpy))) {
    if (TitleIs(dpy, top, title))
      return top;
    for (Window inner : Children(dpy, top))
      if (TitleIs(dpy, inner, title))
        return inner;
  }
  return None;
}

}  // namespace

bool RequestRepaintOfWindowTitled(const char* utf8Title)
{
  if (!utf8Title)
    return false;
  std::lock_guard lock(g_mutex);
  Display* dpy = ConnectionLocked();
  if (!dpy)
    return false;
  auto* previousHandler = XSetErrorHandler(IgnoreXError);
  bool sent = false;
  const Window w = FindWindowTitled(dpy, utf8Title);
  XWindowAttributes attrs{};
  if (w != None && XGetWindowAttributes(dpy, w, &attrs)) {
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.display = dpy;
    ev.xexpose.window = w;
    ev.xexpose.x = 0;
    ev.xexpose.y = 0;
    ev.xexpose.width = attrs.width;
    ev.xexpose.height = attrs.height;
    ev.xexpose.count = 0;
    sent = XSendEvent(dpy, w, False, ExposureMask, &ev) != 0;
  }
  // Wait until the server has handled the request, as the caller expects the
  // repaint to be under way when this returns.
  XSync(dpy, False);
  XSetErrorHandler(previousHandler);
  return sent;
}

}  // namespace platform::x11
