#include "shell/CFolivarDlg.h"
#include "platform/log/Log.h"

// The video view of the main window: the host area in which the engine
// draws, the position and volume sliders, the play/pause button, the
// position timer, the engine's messages and the full-view arrangement.

#include "kinemo/include/kinemo.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/ui/CButtonST.h"
#include "resources/Skin.h"
#include "resources/resource.h"
#include "video/CMySliderControl.h"
#include "video/CSoundCard.h"
#include "video/CVideoFullScreen.h"

#include <QGuiApplication>
#include <QTimerEvent>
#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr int kVideoTimerMs = 500;

xcb_connection_t* X11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Lets the X server see Qt's pending window changes before the engine,
// which has its own connection, reads the host window's size.
void FlushX11()
{
    if (xcb_connection_t* c = X11Connection())
        xcb_flush(c);
}

}  // namespace

void CFolivarDlg::CreateVideoControls()
{
    // The host must be a window of its own: the engine draws into a child
    // of it and sends its messages to the host's parent, this window.
    m_stcVideo->setAttribute(Qt::WA_NativeWindow);

    m_sldPosition = new CMySliderControl(this);
    m_sldPosition->setObjectName(QStringLiteral("slider%1").arg(IDC_POSITION));
    m_sldPosition->setAccessibleName(QStringLiteral("播放进度"));
    m_sldVolume = new CMySliderControl(this);
    m_sldVolume->setObjectName(QStringLiteral("slider%1").arg(IDC_VOLUME));
    m_sldVolume->setAccessibleName(QStringLiteral("音量"));
    m_sldVolume->m_bSmallThumb = true;  // before binding: it picks the thumb
    m_sldPosition->PreSubclassWindow();
    m_sldVolume->PreSubclassWindow();
    m_sldPosition->hide();
    m_sldVolume->hide();
    // Placed over the video host, whose engine window a file without a
    // picture leaves unmapped.
    m_stcSoundCard = new CSoundCard(this);

    connect(m_sldPosition, &CMySliderControl::HScroll, this,
            [this](CMySliderControl* slider, int code, int pos) { OnHScroll(code, pos, slider); });
    connect(m_sldVolume, &CMySliderControl::HScroll, this,
            [this](CMySliderControl* slider, int code, int pos) { OnHScroll(code, pos, slider); });
    connect(m_btnPlay, &QAbstractButton::clicked, this, &CFolivarDlg::OnPlayPause);
}

void CFolivarDlg::InitVideo()
{
    kmInitialize();
    // Only an X window can host the engine's video window.
    if (X11Connection())
        kmAttach(static_cast<KMHWND>(m_stcVideo->winId()));
    m_sldVolume->SetRange(-1000, 0, false);

    m_dlgVideoFullScreen = new CVideoFullScreen(this);
    m_dlgVideoFullScreen->hide();
    m_dlgVideoFullScreen->SetOwner([this] { LeaveVideoFullScreen(); });

    if (xcb_connection_t* c = X11Connection()) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(KM_MESSAGE_ATOM)),
                            KM_MESSAGE_ATOM);
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
            m_atomKinemo = reply->atom;
            std::free(reply);
        }
    }
}

void CFolivarDlg::ShutdownVideo()
{
    KillVideoTimer();
    kmUninitialize();
}

void CFolivarDlg::StartVideoTimer()
{
    KillVideoTimer();
    m_nTimer2 = startTimer(kVideoTimerMs);
}

void CFolivarDlg::KillVideoTimer()
{
    if (m_nTimer2) {
        killTimer(m_nTimer2);
        m_nTimer2 = 0;
    }
}

void CFolivarDlg::SetPlayButtonImages(bool pause)
{
    if (pause)
        m_btnPlay->SetBitmaps(resources::Bitmap(IDB_PAUSE_HOVER), resources::Bitmap(IDB_PAUSE_NORMAL));
    else
        m_btnPlay->SetBitmaps(resources::Bitmap(IDB_PLAY_HOVER), resources::Bitmap(IDB_PLAY_NORMAL));
    m_btnPlay->SetAlign(CButtonST::ALIGN_VERT);
    m_btnPlay->SetColorIn(QColor(0, 178, 0));
    m_btnPlay->SetColorOut(QColor(0, 128, 0));
    m_btnPlay->DrawTransparent(true);
    m_btnPlay->setAccessibleName(pause ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

// ---- IFileTreeHost ----

bool CFolivarDlg::LoadVideo(const QString& file)
{
    KillVideoTimer();
    kmStop();
    FlushX11();
    const std::wstring path = file.toStdWString();
    kmLoad(path.c_str());

    const int total = kmGetTotalTime();
    if (total == 0) {
        // Nothing playable (or shorter than a second): no message; the view
        // shows its stopped state rather than the previous file's last
        // frame under a pause icon.
        qCWarning(lcVideo).noquote() << "video failed to load:" << file << "reason: not playable, or no first frame within the load time";
        m_nVideoState = 2;
        ShowVideoStopped();
        return false;
    }
    m_nVideoState = 1;
    m_sldPosition->SetRange(0, total, false);
    kmSetVolume(m_sldVolume->GetPos());
    m_sldVolume->SetRange(-1000, 0, false);
    StartVideoTimer();
    PlayVideo();
    // Sound alone leaves the host uncovered: a title card says what plays.
    if (kmIsFileCanBeDecoded(path.c_str()))
        m_stcSoundCard->Stop();
    else
        m_stcSoundCard->ShowFor(file);
    return true;
}

void CFolivarDlg::ShowVideoStopped()
{
    // The card's black, not the host's: the toolkit does not draw the host
    // again once the engine's window has covered it.
    if (m_stcVideo->isVisible())
        m_stcSoundCard->ShowBlank();
    m_sldPosition->SetPos(0);
    SetPlayButtonImages(false);
}

// ---- transport ----

void CFolivarDlg::PlayVideo()
{
    if (m_nVideoState == 2)
        return;
    kmPlay();
    m_nVideoState = 0;
    SetPlayButtonImages(true);
}

void CFolivarDlg::PauseVideo()
{
    if (m_nVideoState == 2)
        return;
    kmPause();
    m_nVideoState = 1;
    SetPlayButtonImages(false);
}

void CFolivarDlg::OnPlayPause()
{
    if (m_nVideoState == 0)
        PauseVideo();
    else if (m_nVideoState == 1)
        PlayVideo();
}

void CFolivarDlg::StopVideo()
{
    KillVideoTimer();
    kmStop();
    m_sldVolume->hide();
    m_sldPosition->hide();
    m_btnPlay->hide();
    m_stcVideo->hide();
    m_stcSoundCard->Stop();
}

void CFolivarDlg::OnVideoTimer()
{
    // A length first estimated (a sound file that states none) is refined
    // while it plays: the range follows, so the thumb reaches the end.
    const int total = kmGetTotalTime();
    if (total > 0 && total != m_sldPosition->maximum())
        m_sldPosition->SetRange(0, total, false);
    m_sldPosition->SetPos(kmGetCurrentPosition());
}

void CFolivarDlg::OnHScroll(int code, int pos, CMySliderControl* slider)
{
    if (slider != m_sldPosition && slider != m_sldVolume)
        return;
    const bool position = slider == m_sldPosition;
    if (position)
        KillVideoTimer();
    const auto apply = [position](int value) {
        if (position)
            kmSetCurrentPosition(value);
        else
            kmSetVolume(value);
    };
    switch (code) {
    case SB_LINELEFT:
    case SB_LINERIGHT:
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
    case SB_LEFT:
        apply(pos);
        slider->SetPos(pos);
        break;
    case SB_PAGELEFT:
    case SB_PAGERIGHT:
        // The press on the channel has put the thumb under the pointer.
        apply(slider->GetPos());
        break;
    default:  // SB_RIGHT, SB_ENDSCROLL: no seek
        break;
    }
    if (position)
        StartVideoTimer();
}

void CFolivarDlg::OnPlayComplete()
{
    m_tree->PlayNextVideo();
    m_sldVolume->update();
}

// ---- arrangement ----

void CFolivarDlg::ArrangeVideo()
{
    const EdgeRect v = EdgeRect::fromQRect(m_rcView);
    const EdgeRect n{v.right - 80, v.bottom - 65, v.right - 20, v.bottom - 20};
    EdgeRect a{v.left, v.top, v.right, n.top};
    const EdgeRect s{a.left, a.bottom, n.left - 25, a.bottom + 25};
    const EdgeRect p{s.left + 25, s.bottom + 10, s.left + 89, s.bottom + 42};
    const EdgeRect l{p.right + 50, p.top, p.right + 120, p.top + 32};

    if (!m_bFullView) {
        if (m_dlgVideoFullScreen)
            m_dlgVideoFullScreen->hide();
        m_stcVideo->setGeometry(a.toQRect());
        m_stcSoundCard->setGeometry(QRect(mapToGlobal(a.toQRect().topLeft()), a.toQRect().size()));
        m_stcVideo->show();
        m_sldPosition->setGeometry(s.toQRect());
        m_sldPosition->show();
        m_btnPlay->setGeometry(p.toQRect());
        m_btnPlay->show();
        m_sldVolume->setGeometry(l.toQRect());
        m_sldVolume->show();
        FlushX11();
        kmAdjustToWindow();
        PlaceOverlay(m_btnFullView, this, n);
        m_btnFullView->show();
    } else {
        a.bottom = v.bottom;
        m_stcVideo->setGeometry(a.toQRect());
        m_stcSoundCard->setGeometry(QRect(mapToGlobal(a.toQRect().topLeft()), a.toQRect().size()));
        m_stcVideo->show();
        m_sldPosition->hide();
        m_btnPlay->hide();
        m_sldVolume->hide();
        FlushX11();
        kmAdjustToWindow();
        PlaceOverlay(m_btnFullView, this, n);
        m_btnFullView->hide();
        if (m_dlgVideoFullScreen) {
            m_dlgVideoFullScreen->setGeometry(QRect(mapToGlobal(n.toQRect().topLeft()), n.toQRect().size()));
            m_dlgVideoFullScreen->show();
            m_dlgVideoFullScreen->raise();
        }
    }
}

void CFolivarDlg::LeaveVideoFullScreen()
{
    if (m_nCategory == CAT_VIDEO && m_bFullView) {
        RestoreNormalView();  // the leaving half of ToggleFullView
        LayoutControls();
    }
    m_sldVolume->update();
}

// ---- engine messages ----

bool CFolivarDlg::VideoWindowProc(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    const KMHWND self = static_cast<KMHWND>(winId());
    switch (ev->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
        if (!m_atomKinemo || cm->type != m_atomKinemo || cm->format != 32 || cm->window != self)
            return false;
        const uint32_t msg = cm->data.data32[0];
        const auto wParam = static_cast<int32_t>(cm->data.data32[1]);
        const auto lParam = static_cast<int32_t>(cm->data.data32[2]);
        if (msg == WM_KM_GRAPHEVENT)
            kmHandleGraphEvent();
        kmNotifyOwnerMessage(self, msg, wParam, lParam);
        if (msg == WM_KM_PLAYCOMPLETE) {
            OnPlayComplete();
            if (result)
                *result = 1;
        }
        return true;
    }
    case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window == self)
            kmNotifyOwnerMessage(self, KM_OWNER_SHOWWINDOW, 1, 0);
        break;
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window == self)
            kmNotifyOwnerMessage(self, KM_OWNER_SHOWWINDOW, 0, 0);
        break;
    case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t*>(ev)->window == self)
            kmNotifyOwnerMessage(self, KM_OWNER_PAINT, 0, 0);
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto* cn = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
        if (cn->window != self)
            break;
        const QSize size(cn->width, cn->height);
        kmNotifyOwnerMessage(self, size != m_szOwnerWindow ? KM_OWNER_SIZE : KM_OWNER_MOVE, 0, 0);
        m_szOwnerWindow = size;
        break;
    }
    default: break;
    }
    return false;  // the window's own handling follows
}

bool CFolivarDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (VideoWindowProc(eventType, message, result))
        return true;
    return QDialog::nativeEvent(eventType, message, result);
}
