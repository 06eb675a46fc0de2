#include "KinemoApp.h"

#include "Diagnostics.h"
#include "GraphPlayer.h"
#include "kinemo/include/kinemo.h"

#include "platform/x11/XlibErrors.h"

#include <X11/Xatom.h>
#include <gst/gst.h>

#include <utility>

namespace kinemo {

namespace {

CKinemoApp* g_pApp = nullptr;

// How long start-up waits for the video path probe before it takes the
// software path.
constexpr int kProbeTimeoutMs = 5000;

bool HasSharedMemory(Display* pDisplay)
{
    int nOpcode = 0, nEvent = 0, nError = 0;
    return pDisplay && XQueryExtension(pDisplay, "MIT-SHM", &nOpcode, &nEvent, &nError);
}

}  // namespace

CKinemoApp::CKinemoApp()
{
    m_pDisplay = XOpenDisplay(nullptr);
    m_videoPath =
        ProbeVideoPath(m_pDisplay ? DisplayString(m_pDisplay) : "", HasSharedMemory(m_pDisplay), kProbeTimeoutMs);
    LogLine(6, "video path " + m_videoPath.Describe()
                   + (m_videoPath.bProbeTimedOut ? " (the probe did not answer in time)" : ""));
    if (!m_pDisplay)
        return;
    // Errors on Kinemo's own connection come from windows that vanished
    // under it (a host destroyed while a request was under way); they are
    // expected and ignored. Every other connection's errors still go to
    // whoever handled them before.
    m_pErrorTrap = std::make_unique<platform::x11::ErrorTrap>(m_pDisplay);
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

void CKinemoApp::AnnounceVideoPath(Window wnd) const
{
    if (!m_pDisplay || !wnd)
        return;
    const std::string value = m_videoPath.Describe();
    const Atom atom = XInternAtom(m_pDisplay, KM_VIDEO_PATH_ATOM, False);
    XChangeProperty(m_pDisplay, wnd, atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    // Done on the server before kmAttach returns: the host reads the
    // property over a connection of its own, which the server does not order
    // with this one, so a mere flush let it read nothing.
    XSync(m_pDisplay, False);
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

void CKinemoApp::SetPlayer(std::unique_ptr<CGraphPlayer> pPlayer)
{
    m_pPlayer = std::move(pPlayer);
}

CKinemoApp* KinemoApp()
{
    return g_pApp;
}

void CreateKinemoApp()
{
    if (g_pApp)
        return;
    platform::x11::InitXlibThreads();
    gst_init(nullptr, nullptr);
    // Lives for the rest of the process: the library has no way back to the
    // uninitialised state.
    g_pApp = new CKinemoApp();
}

}  // namespace kinemo
