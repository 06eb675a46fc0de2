#include "video/CVideoView.h"

#include "kinemo/include/kinemo.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "platform/log/Log.h"
#include "platform/ui/CButtonST.h"
#include "platform/ui/SkinColours.h"
#include "platform/x11/XEventDecode.h"
#include "resources/Skin.h"
#include "resources/resource.h"
#include "video/CMySliderControl.h"
#include "video/CSoundCard.h"
#include "video/CVideoFullScreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTimerEvent>
#include <QWidget>

namespace video {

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
    platform::x11::Flush(X11Connection());
}

// "m:ss", or "h:mm:ss" from an hour on.
QString Clock(int seconds)
{
    seconds = std::max(seconds, 0);
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

// The play button in large text: a light triangle (play) or two bars
// (pause) on black in a light frame; black on yellow while pressed.
QPixmap PlayTile(QSize size, bool pause, bool pressed)
{
    const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill(pressed ? skin.brass : skin.band);
    const QColor ink(pressed ? skin.buttonTextIn : skin.buttonTextOut);
    p.setPen(QPen(pressed ? fill : ink, 3));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(pm.rect()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QRectF sign = QRectF(pm.rect()).adjusted(size.width() * 0.3, size.height() * 0.25, -size.width() * 0.3,
                                                   -size.height() * 0.25);
    if (pause) {
        const double bar = sign.width() * 0.36;
        p.drawRect(QRectF(sign.left(), sign.top(), bar, sign.height()));
        p.drawRect(QRectF(sign.right() - bar, sign.top(), bar, sign.height()));
    } else {
        QPainterPath triangle;
        triangle.moveTo(sign.topLeft());
        triangle.lineTo(sign.right(), sign.center().y());
        triangle.lineTo(sign.bottomLeft());
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return pm;
}

}  // namespace

CVideoView::CVideoView(QWidget* window, platform::ui::CButtonST* playButton) : m_pWindow(window), m_btnPlay(playButton)
{
    m_stcVideo = new QWidget(window);
    m_stcVideo->setObjectName(QStringLiteral("video"));
    m_stcVideo->setAccessibleName(QStringLiteral("视频"));
    m_stcVideo->setAutoFillBackground(true);
    QPalette black = m_stcVideo->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_stcVideo->setPalette(black);
    m_stcVideo->hide();
    // The host must be a window of its own: the engine draws into a child
    // of it and sends its messages to the host's parent, the main window.
    m_stcVideo->setAttribute(Qt::WA_NativeWindow);

    m_sldPosition = new CMySliderControl(window);
    m_sldPosition->setObjectName(QStringLiteral("slider%1").arg(IDC_POSITION));
    m_sldPosition->setAccessibleName(QStringLiteral("播放进度"));
    m_sldVolume = new CMySliderControl(window);
    m_sldVolume->setObjectName(QStringLiteral("slider%1").arg(IDC_VOLUME));
    m_sldVolume->setAccessibleName(QStringLiteral("音量"));
    m_sldVolume->SetSmallThumb(true);  // before binding: it picks the thumb
    m_sldPosition->PreSubclassWindow();
    m_sldVolume->PreSubclassWindow();
    m_sldPosition->hide();
    m_sldVolume->hide();
    // Placed over the video host, whose engine window a file without a
    // picture leaves unmapped.
    m_stcSoundCard = new CSoundCard(window);
    m_stcTime = new QLabel(window);
    m_stcTime->setObjectName(QStringLiteral("videoTime"));
    m_stcTime->setAlignment(Qt::AlignCenter);
    m_stcTime->hide();

    for (CMySliderControl* slider : {m_sldPosition, m_sldVolume})
        connect(slider, &CMySliderControl::HScroll, this,
                [this](CMySliderControl* s, int code, int pos) { OnHScroll(code, pos, s); });
    connect(m_btnPlay, &QAbstractButton::clicked, this, &CVideoView::PlayPause);
}

CVideoView::~CVideoView() = default;

void CVideoView::Init(std::function<void()> onLeaveFullView, std::function<void()> onPlayComplete,
                      std::function<void()> onTick)
{
    m_onPlayComplete = std::move(onPlayComplete);
    m_onTick = std::move(onTick);
    kmInitialize();
    // Only an X window can host the engine's video window.
    if (X11Connection()) {
        const auto host = static_cast<KMHWND>(m_stcVideo->winId());
        kmAttach(host);
        // The engine tells how it decodes and shows video on this machine.
        m_strVideoPath =
            QString::fromStdString(platform::x11::ReadStringProperty(X11Connection(), host, KM_VIDEO_PATH_ATOM));
        qCInfo(lcVideo).noquote() << "video path:"
                                  << (m_strVideoPath.isEmpty() ? QStringLiteral("unknown") : m_strVideoPath);
    }
    m_sldVolume->SetRange(-1000, 0, false);

    m_dlgVideoFullScreen = new CVideoFullScreen(m_pWindow);
    m_dlgVideoFullScreen->hide();
    m_dlgVideoFullScreen->SetOwner(std::move(onLeaveFullView));

    m_atomKinemo = platform::x11::InternAtom(X11Connection(), KM_MESSAGE_ATOM);
}

void CVideoView::RecordVideoPath(const QString& stateFolder) const
{
    if (stateFolder.isEmpty() || m_strVideoPath.isEmpty())
        return;
    const std::filesystem::path file = platform::files::toPath(stateFolder) / "video-path";
    const std::string line = m_strVideoPath.toStdString() + "\n";
    // Off this thread, as every file is; a kiosk that starts again writes it
    // anew, so it is not flushed.
    QThreadPool::globalInstance()->start([file, line] {
        platform::files::AtomicWriteOptions options;
        options.bFlush = false;
        if (!platform::files::writeFileAtomically(file, line, options))
            qCWarning(lcVideo).noquote() << "cannot record the video path in" << QString::fromStdString(file.string());
    });
}

void CVideoView::Shutdown()
{
    KillTimer();
    kmUninitialize();
}

void CVideoView::StartTimer()
{
    KillTimer();
    m_nTimer2 = startTimer(kVideoTimerMs);
}

void CVideoView::KillTimer()
{
    if (m_nTimer2) {
        killTimer(m_nTimer2);
        m_nTimer2 = 0;
    }
}

void CVideoView::timerEvent(QTimerEvent* event)
{
    if (m_nTimer2 && event->timerId() == m_nTimer2) {
        OnTimer();
        if (m_onTick)
            m_onTick();
    }
    QObject::timerEvent(event);
}

void CVideoView::SetPlayButtonImages(bool pause)
{
    if (m_nLargePx > 0 && m_btnPlay->width() >= m_nLargeTarget)
        m_btnPlay->SetBitmaps(PlayTile(m_btnPlay->size(), pause, true), PlayTile(m_btnPlay->size(), pause, false));
    else if (pause)
        m_btnPlay->SetBitmaps(resources::Bitmap(IDB_PAUSE_HOVER), resources::Bitmap(IDB_PAUSE_NORMAL));
    else
        m_btnPlay->SetBitmaps(resources::Bitmap(IDB_PLAY_HOVER), resources::Bitmap(IDB_PLAY_NORMAL));
    m_btnPlay->SetAlign(platform::ui::CButtonST::ALIGN_VERT);
    m_btnPlay->SetColorIn(platform::ui::Skin().buttonTextIn);
    m_btnPlay->SetColorOut(platform::ui::Skin().buttonTextOut);
    m_btnPlay->DrawTransparent(true);
    m_btnPlay->setAccessibleName(pause ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

bool CVideoView::Load(const QString& file)
{
    KillTimer();
    kmStop();
    FlushX11();
    const std::wstring path = file.toStdWString();
    kmLoad(path.c_str());

    const int total = kmGetTotalTime();
    if (total == 0) {
        // Nothing playable (or shorter than a second): no message; the view
        // shows its stopped state rather than the previous file's last
        // frame under a pause icon.
        qCWarning(lcVideo).noquote() << "video failed to load:" << file
                                     << "reason: not playable, or no first frame within the load time";
        m_state = PlayState::Unplayable;
        ShowStopped();
        return false;
    }
    m_state = PlayState::Paused;
    m_sldPosition->SetRange(0, total, false);
    kmSetVolume(m_sldVolume->GetPos());
    m_sldVolume->SetRange(-1000, 0, false);
    StartTimer();
    Play();
    ShowTime();
    // Sound alone leaves the host uncovered: a title card says what plays.
    if (kmIsFileCanBeDecoded(path.c_str()))
        m_stcSoundCard->Stop();
    else
        m_stcSoundCard->ShowFor(file);
    return true;
}

void CVideoView::ShowStopped()
{
    // The card's black, not the host's: the toolkit does not draw the host
    // again once the engine's window has covered it.
    if (m_stcVideo->isVisible())
        m_stcSoundCard->ShowBlank();
    m_sldPosition->SetPos(0);
    SetPlayButtonImages(false);
    ShowTime();
}

void CVideoView::ShowTime()
{
    const int total = m_state == PlayState::Unplayable ? 0 : m_sldPosition->maximum();
    const QString text = Clock(m_sldPosition->GetPos()) + QStringLiteral(" / ") + Clock(total);
    if (m_stcTime->text() != text) {
        m_stcTime->setText(text);
        m_stcTime->setAccessibleName(QStringLiteral("播放时间 ") + text);
        if (m_stcTime->isVisible() && m_stcTime->fontMetrics().horizontalAdvance(text) > m_stcTime->width() - 8)
            ArrangeLarge(m_rcArranged);
    }
}

void CVideoView::Play()
{
    if (m_state == PlayState::Unplayable)
        return;
    kmPlay();
    m_state = PlayState::Playing;
    SetPlayButtonImages(true);
}

void CVideoView::Pause()
{
    if (m_state == PlayState::Unplayable)
        return;
    kmPause();
    m_state = PlayState::Paused;
    SetPlayButtonImages(false);
}

void CVideoView::PlayPause()
{
    if (m_state == PlayState::Playing)
        Pause();
    else if (m_state == PlayState::Paused)
        Play();
}

void CVideoView::Stop()
{
    KillTimer();
    kmStop();
    m_sldVolume->hide();
    m_sldPosition->hide();
    m_btnPlay->hide();
    m_stcTime->hide();
    m_stcVideo->hide();
    m_stcSoundCard->Stop();
}

void CVideoView::OnTimer()
{
    // A length first estimated (a sound file that states none) is refined
    // while it plays: the range follows, so the thumb reaches the end.
    const int total = kmGetTotalTime();
    if (total > 0 && total != m_sldPosition->maximum())
        m_sldPosition->SetRange(0, total, false);
    m_sldPosition->SetPos(kmGetCurrentPosition());
    ShowTime();
}

void CVideoView::OnHScroll(int code, int pos, CMySliderControl* slider)
{
    if (slider != m_sldPosition && slider != m_sldVolume)
        return;
    const bool position = slider == m_sldPosition;
    if (position)
        KillTimer();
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
    if (position) {
        StartTimer();
        ShowTime();
    }
}

void CVideoView::SetLargeText(int glyphPx, int target)
{
    m_nLargePx = std::max(glyphPx, 0);
    m_nLargeTarget = m_nLargePx > 0 ? target : 0;
    m_sldPosition->SetLargeThumb(m_nLargePx > 0 ? m_nLargeTarget / 2 : 0);
    m_sldVolume->SetLargeThumb(m_nLargePx > 0 ? m_nLargeTarget / 2 : 0);
    if (m_nLargePx > 0) {
        // Digits stand a capital high, lower than a CJK glyph of the same
        // size: a quarter larger, they read as large as the captions.
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(m_nLargePx * 5 / 4);
        f.setBold(true);
        m_stcTime->setFont(f);
        const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
        m_stcTime->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }")
                                     .arg(platform::ui::Css(skin.panelText), platform::ui::Css(skin.band)));
    } else {
        m_stcTime->hide();
    }
}

QRect CVideoView::ArrangeLarge(const QRect& view)
{
    m_rcArranged = view;
    // One row below the video: play, the time, the position, the volume and
    // the full-view button's slot, each a finger high.
    const int gap = 8;
    const int t = m_nLargeTarget;
    const int top = view.bottom() + 1 - gap - t;
    const QRect area(view.topLeft(), QPoint(view.right(), top - gap - 1));
    const QRect play(view.left() + gap, top, t, t);
    // As wide as the time needs: an hour-long film's is longer.
    ShowTime();
    const QFontMetrics metrics = m_stcTime->fontMetrics();
    const int timeWidth = std::max(metrics.horizontalAdvance(QStringLiteral("00:00 / 00:00")),
                                   metrics.horizontalAdvance(m_stcTime->text()))
                          + 2 * gap;
    const QRect time(play.right() + 1 + gap, top, timeWidth, t);
    // The full-view button says "全屏" here; "退出全屏" only in full view.
    const QRect full(view.right() + 1 - gap - m_nLargePx * 3, top, m_nLargePx * 3, t);
    const int volumeWidth = std::max(t * 2, view.width() / 8);
    const QRect volume(full.left() - gap - volumeWidth, top, volumeWidth, t);
    const QRect position(QPoint(time.right() + 1 + gap, top), QPoint(volume.left() - gap - 1, top + t - 1));

    m_stcVideo->setGeometry(area);
    m_stcSoundCard->setGeometry(QRect(m_pWindow->mapToGlobal(area.topLeft()), area.size()));
    m_stcVideo->show();
    if (m_dlgVideoFullScreen)
        m_dlgVideoFullScreen->hide();
    m_btnPlay->setGeometry(play);
    SetPlayButtonImages(m_state == PlayState::Playing);
    m_btnPlay->show();
    m_stcTime->setGeometry(time);
    m_stcTime->show();
    m_sldPosition->setGeometry(position);
    m_sldPosition->show();
    m_sldVolume->setGeometry(volume);
    m_sldVolume->show();
    FlushX11();
    kmAdjustToWindow();
    return full;
}

QRect CVideoView::Arrange(const QRect& view, bool fullView)
{
    if (m_nLargePx > 0 && !fullView)
        return ArrangeLarge(view);
    m_stcTime->hide();
    if (m_nLargePx > 0) {
        // Full view in large text: the video fills the view; the one-button
        // window is as large as the full-view button was.
        const int gap = 8;
        const QRect full(view.right() + 1 - gap - m_nLargePx * 5, view.bottom() + 1 - gap - m_nLargeTarget,
                         m_nLargePx * 5, m_nLargeTarget);
        m_stcVideo->setGeometry(view);
        m_stcSoundCard->setGeometry(QRect(m_pWindow->mapToGlobal(view.topLeft()), view.size()));
        m_stcVideo->show();
        m_sldPosition->hide();
        m_btnPlay->hide();
        m_sldVolume->hide();
        FlushX11();
        kmAdjustToWindow();
        return full;
    }
    const QPoint v0 = view.topLeft();
    const int vr = view.left() + view.width();
    const int vb = view.top() + view.height();
    // Edge rectangles, as the layout rules are written: right and bottom lie
    // just outside.
    const auto rect = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QSize(r - l, b - t)); };
    const QRect n = rect(vr - 80, vb - 65, vr - 20, vb - 20);
    const int aBottom = fullView ? vb : vb - 65;
    const QRect a = rect(v0.x(), v0.y(), vr, aBottom);
    const int sl = v0.x(), st = vb - 65, sr = vr - 80 - 25, sb = st + 25;
    const QRect s = rect(sl, st, sr, sb);
    const QRect p = rect(sl + 25, sb + 10, sl + 89, sb + 42);
    const QRect l = rect(sl + 89 + 50, sb + 10, sl + 89 + 120, sb + 42);

    m_stcVideo->setGeometry(a);
    m_stcSoundCard->setGeometry(QRect(m_pWindow->mapToGlobal(a.topLeft()), a.size()));
    m_stcVideo->show();
    if (!fullView) {
        if (m_dlgVideoFullScreen)
            m_dlgVideoFullScreen->hide();
        m_sldPosition->setGeometry(s);
        m_sldPosition->show();
        m_btnPlay->setGeometry(p);
        SetPlayButtonImages(m_state == PlayState::Playing);
        m_btnPlay->show();
        m_sldVolume->setGeometry(l);
        m_sldVolume->show();
    } else {
        m_sldPosition->hide();
        m_btnPlay->hide();
        m_sldVolume->hide();
    }
    FlushX11();
    kmAdjustToWindow();
    return n;
}

void CVideoView::ShowFullViewWindow(const QRect& slot)
{
    if (m_dlgVideoFullScreen) {
        m_dlgVideoFullScreen->setGeometry(QRect(m_pWindow->mapToGlobal(slot.topLeft()), slot.size()));
        m_dlgVideoFullScreen->show();
        m_dlgVideoFullScreen->raise();
    }
}

bool CVideoView::WindowProc(const QByteArray& eventType, void* message, qintptr* result)
{
    using platform::x11::DecodedEvent;
    const DecodedEvent ev = platform::x11::DecodeEvent(eventType.constData(), message);
    const KMHWND self = static_cast<KMHWND>(m_pWindow->winId());
    if (ev.kind == DecodedEvent::Kind::Other || ev.window != self)
        return false;
    switch (ev.kind) {
    case DecodedEvent::Kind::ClientMessage: {
        if (!m_atomKinemo || ev.messageType != m_atomKinemo || ev.format != 32)
            return false;
        const uint32_t msg = ev.data[0];
        const auto wParam = static_cast<int32_t>(ev.data[1]);
        const auto lParam = static_cast<int32_t>(ev.data[2]);
        if (msg == WM_KM_GRAPHEVENT)
            kmHandleGraphEvent();
        kmNotifyOwnerMessage(self, msg, wParam, lParam);
        if (msg == WM_KM_PLAYCOMPLETE) {
            if (m_onPlayComplete)
                m_onPlayComplete();
            if (result)
                *result = 1;
        }
        return true;
    }
    case DecodedEvent::Kind::Map: kmNotifyOwnerMessage(self, KM_OWNER_SHOWWINDOW, 1, 0); break;
    case DecodedEvent::Kind::Unmap: kmNotifyOwnerMessage(self, KM_OWNER_SHOWWINDOW, 0, 0); break;
    case DecodedEvent::Kind::Expose: kmNotifyOwnerMessage(self, KM_OWNER_PAINT, 0, 0); break;
    case DecodedEvent::Kind::Configure: {
        const QSize size(ev.width, ev.height);
        kmNotifyOwnerMessage(self, size != m_szOwnerWindow ? KM_OWNER_SIZE : KM_OWNER_MOVE, 0, 0);
        m_szOwnerWindow = size;
        break;
    }
    case DecodedEvent::Kind::Other: break;
    }
    return false;  // the window's own handling follows
}

}  // namespace video
