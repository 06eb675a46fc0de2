// A stand-in for the AR program, for tests: a plain X window titled
// "Velmora-ar" that paints itself green and ends on a close request.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

int main()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const int screen = DefaultScreen(dpy);
    const unsigned long green = 0x2E8B57;
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 100, 100, 400, 300, 2, 0, green);
    const char* title = "Velmora-ar";
    XStoreName(dpy, w, title);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    XClassHint cls{const_cast<char*>("lumenview"), const_cast<char*>("Lumenview")};
    XSetClassHint(dpy, w, &cls);
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, w, &deleteWindow, 1);
    XSelectInput(dpy, w, ExposureMask | StructureNotifyMask);
    XMapWindow(dpy, w);
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow)
            break;
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return 0;
}
