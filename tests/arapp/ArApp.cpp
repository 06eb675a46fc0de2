// A stand-in for the AR program, for tests: a plain X window titled
// "Velmora-ar" that paints itself green and ends on a close request.
// With --dock it plays a desktop's task bar instead: a strip along the
// bottom of the screen marked as a dock window, titled "dock". With
// --title T it is just another program's window titled T.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

int main(int argc, char** argv)
{
    const bool dock = argc > 1 && std::strcmp(argv[1], "--dock") == 0;
    const char* other = argc > 2 && std::strcmp(argv[1], "--title") == 0 ? argv[2] : nullptr;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const int screen = DefaultScreen(dpy);
    const unsigned long green = 0x2E8B57;
    Window w = dock ? XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, DisplayHeight(dpy, screen) - 40,
                                          static_cast<unsigned>(DisplayWidth(dpy, screen)), 40, 0, 0, 0x333333)
                    : XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 100, 100, 400, 300, 2, 0, green);
    const char* title = dock ? "dock" : other ? other : "Velmora-ar";
    if (dock) {
        Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    // The class first: a window found by its title is fully described.
    XClassHint cls{const_cast<char*>("lumenview"), const_cast<char*>("Lumenview")};
    XSetClassHint(dpy, w, &cls);
    XStoreName(dpy, w, title);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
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
