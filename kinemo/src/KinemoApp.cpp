#include "KinemoApp.h"

#include "GraphPlayer.h"
#include "kinemo.h"

#include <gst/gst.h>

#include <atomic>

namespace {

CKinemoApp* g_pApp = nullptr;

// Errors on Kinemo's own connection come from windows that vanished under
// it (a host destroyed while a request was under way); they are expected and
// ignored. Every other connection's errors belong to whoever handled them
// before Kinemo was loaded.
std::atomic<Display*> g_pOwnDisplay{nullptr};
XErrorHandler g_pfnPreviousHandler = nullptr;

int OnXError(Display* pDisplay, XErrorEvent* pEvent)
{
    if (pDisplay == g_pOwnDisplay.load())
        return 0;
    return g_pfnPreviousHandler ? g_pfnPreviousHandler(pDisplay, pEvent) : 0;
}

} // namespace

CKinemoApp::CKinemoApp()
{
    m_pDisplay = XOpenDisplay(nullptr);
    if (!m_pDisplay)
        return;
    g_pOwnDisplay = m_pDisplay;
    g_pfnPreviousHandler = XSetErrorHandler(OnXError);
    m_atomMessage = XInternAtom(m_pDisplay, KM_MESSAGE_ATOM, False);
}

CKinemoApp::~CKinemoApp()
{
    m_pPlayer.reset();
}

void CKinemoApp::PostToWindow(Window wnd, long nMessage, long wParam, long lParam) const
{
    if (!m_pDisplay || !wnd)
        return;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = m_pDisplay;
    ev.xclient.window = wnd;
    ev.xclient.message_type = m_atomMessage;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = nMessage;
    ev.xclient.data.l[1] = wParam;
    ev.xclient.data.l[2] = lParam;
    XSendEvent(m_pDisplay, wnd, False, NoEventMask, &ev);
    XFlush(m_pDisplay);
}

Window CKinemoApp::ParentOf(Window wnd) const
{
    if (!m_pDisplay || !wnd)
        return 0;
    Window root = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int nChildren = 0;
    if (!XQueryTree(m_pDisplay, wnd, &root, &parent, &pChildren, &nChildren))
        return 0;
    if (pChildren)
        XFree(pChildren);
    return parent;
}

CKinemoApp* KinemoApp()
{
    return g_pApp;
}

void CreateKinemoApp()
{
    if (g_pApp)
        return;
    XInitThreads();
    gst_init(nullptr, nullptr);
    // Lives for the rest of the process: the library has no way back to the
    // uninitialised state.
    g_pApp = new CKinemoApp();
}
