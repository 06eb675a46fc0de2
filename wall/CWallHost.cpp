#include "wall/CWallHost.h"

#include "platform/files/Paths.h"
#include "wall/CWallDevice.h"
#include "wall/CWallLock.h"
#include "wall/CWallManager.h"
#include "wall/CameraAnimator.h"
#include "wall/FramePacer.h"

#include <irrlicht/irrlicht.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include "platform/ui/MessageBox.h"
#include <QMouseEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

namespace era::wall {

namespace {

// Time a frame may spend placing finished pictures (making their textures).
constexpr auto kPlaceBudget = std::chrono::milliseconds(12);

constexpr double kWheelDivisor = 120.0;

}  // namespace

// The wall surface: a native X window that the engine draws into from the
// render thread. Until the engine has it, it is an ordinary black widget.
// Its visibility and size are mirrored in atomics for the render thread,
// which must not call into Qt.
class CWallWindow final : public QWidget {
public:
    explicit CWallWindow(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
        // Fingers come as touches (the host reads one finger and pinches);
        // a panel that reports a mouse still works through the mouse events.
        setAttribute(Qt::WA_AcceptTouchEvents);
    }

    // Gives the window's painting to the engine (or takes it back when no
    // device could be made): Qt must then neither paint nor clear it.
    void HandOverToEngine(bool engine)
    {
        m_bEngine = engine;
        setAttribute(Qt::WA_PaintOnScreen, engine);
        setAttribute(Qt::WA_NoSystemBackground, engine);
        setAutoFillBackground(!engine);
        update();
    }

    QPaintEngine* paintEngine() const override { return m_bEngine ? nullptr : QWidget::paintEngine(); }

    bool IsShown() const { return m_bShown.load(); }
    irr::core::dimension2d<irr::u32> Size() const { return {m_nWidth.load(), m_nHeight.load()}; }

    // Set by the host; the render thread's pause while hidden ends when
    // the window shows again.
    std::function<void()> m_onShown;
    // Set by the host: the window was exposed or resized, it must be drawn.
    std::function<void()> m_onExposed;

protected:
    void showEvent(QShowEvent* event) override
    {
        m_bShown.store(true);
        if (m_onShown)
            m_onShown();
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        m_bShown.store(false);
        QWidget::hideEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        m_nWidth.store(irr::u32(std::max(0, width())));
        m_nHeight.store(irr::u32(std::max(0, height())));
        QWidget::resizeEvent(event);
        if (m_onExposed)
            m_onExposed();
    }
    // The engine paints; an expose only asks the render thread for a frame.
    void paintEvent(QPaintEvent*) override
    {
        if (m_onExposed)
            m_onExposed();
    }
    // The host forwards mouse input to the wall from its input filter; the
    // events end here instead of travelling on to the main window.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
    // Accepted, so no mouse events are made up from the touches as well.
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: event->accept(); return true;
        default: return QWidget::event(event);
        }
    }

private:
    bool m_bEngine = false;
    std::atomic<bool> m_bShown{false};
    std::atomic<irr::u32> m_nWidth{0};
    std::atomic<irr::u32> m_nHeight{0};
};

CWallHost::CWallHost(QWidget* window) : m_pWindow(window), m_pSurface(new CWallWindow(window))
{
    m_pSurface->setObjectName(QStringLiteral("wall"));
    m_pSurface->setAccessibleName(QStringLiteral("图片墙"));
    m_pSurface->setAutoFillBackground(true);
    QPalette black = m_pSurface->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_pSurface->setPalette(black);
    m_pSurface->m_onShown = [this] { Wake(); };
    m_pSurface->m_onExposed = [this] { Wake(); };
}

CWallHost::~CWallHost()
{
    Stop();
    FreeEngineObjects();
}

QWidget* CWallHost::Surface() const
{
    return m_pSurface;
}

void CWallHost::Wake()
{
    {
        std::lock_guard lock(m_mtxSwitch);
        m_bWake = true;
    }
    m_cvSwitch.notify_all();
}

void CWallHost::WakeForPicture()
{
    {
        std::lock_guard lock(m_mtxSwitch);
        m_bPictureWake = true;
    }
    m_cvSwitch.notify_all();
}

bool CWallHost::CreateWall()
{
    if (m_pDevice)
        return true;
    CWallWindow* surface = m_pSurface;
    CWallDevice* holder = &m_device;
    // The engine draws into the X window of the wall surface. Without an X
    // server (the headless tests' offscreen platform) there is no window to
    // draw into: the wall then runs on the engine's null driver.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        surface->HandOverToEngine(true);
        m_pDevice = holder->CreateDevice(static_cast<unsigned long>(surface->winId()));
    } else {
        m_pDevice = holder->CreateNullDevice();
    }
    if (!m_pDevice) {
        surface->HandOverToEngine(false);
        platform::ui::ShowMessage(m_pWindow, QStringLiteral("创建窗口失败"));
        return false;
    }
    m_pVideoDriver = m_pDevice->getVideoDriver();
    m_pSceneManager = m_pDevice->getSceneManager();
    m_pWallManager = std::make_unique<CWallManager>(m_pDevice);
    m_pWallManager->SetTextureBudget(CWallManager::kKioskTextureBudget);
    // A finished picture wakes the render thread to place it.
    m_pWallManager->SetOnPictureReady([this] { WakeForPicture(); });
    {
        // Only a wall created again after a failed attempt can have a folder.
        std::lock_guard lock(m_mtxSwitch);
        if (!m_strFolder.empty()) {
            m_pWallManager->SetFolder(m_strFolder.c_str());
            m_nWallLength = m_pWallManager->Build();
        }
    }
    m_pCamera = m_pSceneManager->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, -2500),
                                                    irr::core::vector3df(200, 0, 0), 0);
    m_pAnimator = IrrPtr<irr::scene::CameraAnimator>::Adopt(new irr::scene::CameraAnimator(
        m_pWallManager->GetNodes(), m_pDevice, m_pSceneManager, m_pDevice->getTimer()->getTime()));
    m_pAnimator->SetWallCenter(float(m_nWallLength / 2));
    m_pAnimator->SetRestZ(m_bLargePictures ? irr::scene::CameraAnimator::kLargeRestZ
                                           : irr::scene::CameraAnimator::kRestZ);
    m_pCamera->addAnimator(m_pAnimator.get());

    // The device was made on this thread; with OpenGL its context is current
    // here and must move to the render thread.
    holder->ReleaseRenderContext();
    {
        std::lock_guard lock(m_mtxSwitch);
        m_bReady = true;
        m_bRendering = true;
        m_bStop = false;
    }
    m_thrRender = std::thread([this] { RunRenderLoop(); });
    return true;
}

void CWallHost::RunRenderLoop()
{
    CWallDevice* holder = &m_device;
    CWallWindow* surface = m_pSurface;
    const bool canDraw = holder->AcquireRenderContext();
    const bool openGL = m_pVideoDriver->getDriverType() == irr::video::EDT_OPENGL;
    // The engine keeps the size its window had at creation. When the window
    // is larger (the enlarged view), OpenGL would draw into a corner of it:
    // the frame is drawn at the engine's size and stretched over the window,
    // as the mouse forwarding's scaling expects.
    const irr::core::dimension2d<irr::u32> engineSize = m_pVideoDriver->getScreenSize();
    irr::video::ITexture* stretchTarget = nullptr;

    // When to draw is the pacer's: this loop serves folder switches, places
    // finished pictures, draws when told and waits until told.
    CFramePacer pacer;
    // Holding the wall lock: what the pacer needs to know of the wall.
    const auto wallState = [&](bool shown) {
        FrameInputs inputs;
        inputs.bShown = shown;
        inputs.bMoving = m_pAnimator->IsMoving();
        inputs.bBuilding = m_pWallManager->IsBuilding() && !m_pWallManager->ArePicturesPlaced();
        inputs.bDragging = m_pAnimator->IsDragging();
        inputs.bPicturesWaiting = m_pWallManager->HasPicturesWaiting();
        return inputs;
    };
    const auto anyWake = [this] { return m_bStop || m_bSwitchPending || m_bWake || m_bPictureWake; };
    while (canDraw && m_pDevice->run()) {
        bool asked;
        {
            std::lock_guard lock(m_mtxSwitch);
            if (m_bStop)
                break;
            asked = m_bWake || m_bSwitchPending;
            m_bWake = false;
            m_bPictureWake = false;
        }
        const auto frameStart = std::chrono::steady_clock::now();
        FrameDecision next;
        {
            std::lock_guard wallLock(WallLock());
            // A folder chosen just before the category changed is served
            // behind it too; the build goes on there, and finished pictures
            // are placed (not drawn), so none waits in memory.
            const bool switched = ServeSwitch();
            const irr::core::vector3df camera = m_pCamera->getPosition();
            const bool placed = m_pWallManager->Pump(camera.X, m_pAnimator->GetTargetX(), kPlaceBudget);
            FinishBuildIfDone();
            FrameInputs inputs = wallState(surface->IsShown());
            inputs.bAsked = asked || switched;
            inputs.bPlaced = placed;
            inputs.bFirstOrLast = (m_nPicturesShown == 0 && m_pWallManager->GetNodes()->size() > 0)
                                  || m_pWallManager->ArePicturesPlaced();
            next = pacer.Decide(inputs, frameStart);
            if (next.bDraw) {
                if (next.bResumeAnimation)
                    m_pAnimator->Resume(m_pDevice->getTimer()->getTime());
                const irr::core::dimension2d<irr::u32> windowSize = surface->Size();
                const bool stretch = openGL && windowSize != engineSize && windowSize.Width > 0 && windowSize.Height > 0
                                     && m_pVideoDriver->queryFeature(irr::video::EVDF_RENDER_TO_TARGET);
                if (stretch && !stretchTarget)
                    stretchTarget = m_pVideoDriver->addRenderTargetTexture(engineSize, "#wall/frame");
                const irr::video::SColor black(255, 0, 0, 0);
                DeliverMove();
                m_pVideoDriver->beginScene(true, true, black);
                if (stretch && stretchTarget) {
                    m_pVideoDriver->setRenderTarget(stretchTarget, true, true, black);
                    m_pSceneManager->drawAll();
                    m_pVideoDriver->setRenderTarget(nullptr, false, false);
                    m_pVideoDriver->OnResize(windowSize);
                    m_pVideoDriver->draw2DImage(stretchTarget,
                                                irr::core::rect<irr::s32>(0, 0, windowSize.Width, windowSize.Height),
                                                irr::core::rect<irr::s32>(0, 0, engineSize.Width, engineSize.Height));
                    m_pVideoDriver->OnResize(engineSize);
                } else {
                    m_pSceneManager->drawAll();
                }
                m_pVideoDriver->endScene();
                next = pacer.Drawn(wallState(true), frameStart, std::chrono::steady_clock::now() - frameStart);
                ++m_nWallFrames;
                m_nPicturesShown = m_pWallManager->GetNodes()->size();
                m_bAlbumShown = m_pWallManager->ArePicturesPlaced();
            }
        }
        // The wait is outside the wall lock, so input is never held up by it.
        // A picture finished after the wall was looked at wakes it at once.
        std::unique_lock lock(m_mtxSwitch);
        if (next.bWakeOnRequest)
            m_cvSwitch.wait_until(lock, next.wakeAt, anyWake);
        else
            m_cvSwitch.wait_until(lock, next.wakeAt, [this] { return m_bStop; });
    }

    if (stretchTarget) {
        std::lock_guard wallLock(WallLock());
        m_pVideoDriver->removeTexture(stretchTarget);
    }
    {
        // Folder switches can no longer be served: release their waiters.
        std::lock_guard lock(m_mtxSwitch);
        m_bRendering = false;
        m_bSwitchPending = false;
    }
    m_cvSwitch.notify_all();
    if (canDraw)
        holder->ReleaseRenderContext();  // the teardown frees the textures on the UI thread
}

// Render thread, holding the wall lock: carries out a folder switch that the
// picture loader thread handed over. The new wall replaces the old one at
// once with a placeholder in every place; its pictures arrive frame by frame
// (FinishBuildIfDone settles the wall length when the last one is in).
// True when a switch was served.
bool CWallHost::ServeSwitch()
{
    std::string folder;
    {
        std::lock_guard lock(m_mtxSwitch);
        if (!m_bSwitchPending)
            return false;
        folder = m_strPending;
    }
    // SetFolder clears the old wall (dropping the work left of its build);
    // the old nodes are gone, so the animator forgets them first.
    m_pWallManager->SetFolder(folder.c_str());
    m_nPicturesShown = 0;
    m_bAlbumShown = false;
    m_pAnimator->SetWallCenter(0.0f);
    // Every place is known from the folder's listing: the camera flies to the
    // middle at once, and the pictures nearest it are decoded first.
    const int expected = m_pWallManager->BeginBuild(CWallManager::kFocusMiddle);
    const float center = float(expected / 2);
    m_pWallManager->Pump(center, center, std::chrono::milliseconds(0));  // nothing is ready yet
    m_nWallLength = expected;
    m_pAnimator->SetWallCenter(center);
    m_nWallExpectedLength = expected;
    FinishBuildIfDone();
    {
        std::lock_guard lock(m_mtxSwitch);
        m_bSwitchPending = false;
        ++m_nSwitchesDone;
    }
    m_cvSwitch.notify_all();
    return true;
}

// Holding the wall lock: when the build has placed its last picture and
// pictures at the end of the folder did not decode, the wall is shorter than
// its places promised. The camera then aims at the real middle, unless the
// visitor has already moved it.
void CWallHost::FinishBuildIfDone()
{
    if (m_nWallExpectedLength < 0 || m_pWallManager->IsBuilding())
        return;
    const int length = m_pWallManager->GetWallLength();
    const int expected = m_nWallExpectedLength;
    m_nWallExpectedLength = -1;
    m_nWallLength = length;
    if (length == expected)
        return;
    const bool untouched =
        m_pAnimator->GetTargetX() == float(expected / 2) && !m_pAnimator->GetSelected() && !m_pAnimator->IsDragging();
    if (untouched)
        m_pAnimator->SetWallCenter(float(length / 2));
    else
        m_pAnimator->SetWallLength(length);
}

void CWallHost::ShowPictureFolder(const QString& folder)
{
    std::unique_lock lock(m_mtxSwitch);
    if (!m_bReady)
        return;  // no wall yet
    ++m_nSwitchCalls;
    lock.unlock();

    {
        // The engine takes narrow strings: the name's own bytes on disk.
        const std::string narrow = platform::files::toPath(folder).native();

        lock.lock();
        // Only one switch at a time is handed over.
        m_cvSwitch.wait(lock, [this] { return !m_bSwitchPending || !m_bRendering; });
        if (m_bReady && m_bRendering && narrow != m_strFolder) {
            m_strFolder = narrow;
            m_strPending = narrow;
            m_bSwitchPending = true;
            const unsigned ticket = ++m_nSwitchesAsked;
            m_cvSwitch.notify_all();
            // The render thread rebuilds the wall between two frames; this
            // thread waits, so the tree's loading flag lasts until then.
            m_cvSwitch.wait(lock, [&] { return m_nSwitchesDone >= ticket || !m_bRendering; });
        }
        lock.unlock();
    }

    lock.lock();
    --m_nSwitchCalls;
    lock.unlock();
    m_cvSwitch.notify_all();
}

void CWallHost::DeliverMove()
{
    irr::SEvent event{};
    {
        std::lock_guard lock(m_mtxMove);
        if (!m_bMovePending)
            return;
        m_bMovePending = false;
        event.MouseInput.X = m_ptMove.X;
        event.MouseInput.Y = m_ptMove.Y;
    }
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_MOUSE_MOVED;
    m_pSceneManager->postEventFromUser(event);
}

void CWallHost::PostMouse(int kind, int x, int y, float wheel)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMOUSE_INPUT_EVENT(kind);
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = wheel;
    // The animator's event handling shares its state with the frames.
    {
        std::lock_guard lock(WallLock());
        DeliverMove();  // a move made before this event comes first
        m_pSceneManager->postEventFromUser(event);
    }
    Wake();  // the render thread may be asleep on a still wall
}

bool CWallHost::ForwardMouse(QObject* target, QEvent* event, const QRect& normalWall)
{
    if (!m_pDevice || !m_pSurface || !m_pSurface->isVisible() || target != m_pSurface)
        return false;
    const QEvent::Type type = event->type();
    const bool touch = type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd
                       || type == QEvent::TouchCancel;
    if (!touch && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove && type != QEvent::Wheel)
        return false;

    // The wall window's rectangle in the main window's coordinates.
    const QRect wall(m_pSurface->mapTo(m_pWindow, QPoint(0, 0)), m_pSurface->size());
    if (wall.isEmpty())
        return false;
    const double scaleX = double(normalWall.width()) / wall.width();
    const double scaleY = double(normalWall.height()) / wall.height();
    if (touch) {
        ForwardTouch(event, scaleX, scaleY);
        return false;
    }

    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (delta == 0)
            return false;  // a sideways turn is no zoom
        // The position goes as the visitor's screen has it.
        const QPoint screen = wheel->globalPosition().toPoint();
        PostMouse(irr::EMIE_MOUSE_WHEEL, screen.x(), screen.y(), float(delta / kWheelDivisor));
        return false;
    }

    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint local = mouse->position().toPoint();
    // Every position of a drag, from the press to the release, goes to the
    // engine scaled the same way, so the steps add up to the finger's way.
    const irr::core::position2d<irr::s32> engine(int(local.x() * scaleX), int(local.y() * scaleY));

    if (type == QEvent::MouseMove) {
        if (m_nWallCaptureCount == 0 || !(mouse->buttons() & Qt::LeftButton))
            return false;
        {
            std::lock_guard lock(m_mtxMove);
            m_bMovePending = true;
            m_ptMove = engine;
        }
        return false;  // the next frame takes it: moves never wait for one
    }
    if (mouse->button() != Qt::LeftButton)
        return false;

    if (type == QEvent::MouseButtonRelease) {
        if (--m_nWallCaptureCount < 1)
            m_nWallCaptureCount = 0;
        if (QWidget::mouseGrabber() == m_pSurface)
            m_pSurface->releaseMouse();
        PostMouse(irr::EMIE_LMOUSE_LEFT_UP, engine.X, engine.Y, 0.0f);
        return false;
    }

    // A press (a quick second tap arrives as a double click).
    m_pSurface->grabMouse();
    ++m_nWallCaptureCount;
    {
        std::lock_guard lock(m_mtxMove);
        m_bMovePending = false;  // a move left from an earlier drag is stale
    }
    PostMouse(irr::EMIE_LMOUSE_PRESSED_DOWN, engine.X, engine.Y, 0.0f);
    return true;
}

void CWallHost::PressTouch()
{
    if (!m_bTouchPressWaiting)
        return;
    m_bTouchPressWaiting = false;
    m_bTouchPressed = true;
    {
        std::lock_guard lock(m_mtxMove);
        m_bMovePending = false;
    }
    PostMouse(irr::EMIE_LMOUSE_PRESSED_DOWN, m_ptTouchPress.X, m_ptTouchPress.Y, 0.0f);
}

void CWallHost::ForwardTouch(QEvent* event, double scaleX, double scaleY)
{
    using Step = platform::ui::CTouchGesture::Step;
    const Step step = m_touch.Feed(*static_cast<QTouchEvent*>(event));
    const QPointF at = m_touch.Position();
    const irr::core::position2d<irr::s32> engine(int(at.x() * scaleX), int(at.y() * scaleY));
    switch (step) {
    case Step::FingerDown: {
        m_bTouchPressWaiting = true;
        m_bTouchPressed = false;
        m_ptTouchPress = m_ptTouchLast = engine;
        const unsigned generation = ++m_nTouchGeneration;
        QTimer::singleShot(kTouchPressDelayMs, m_pSurface, [this, generation] {
            if (generation == m_nTouchGeneration)
                PressTouch();
        });
        break;
    }
    case Step::FingerMove:
        if (m_touch.Moved())
            PressTouch();
        m_ptTouchLast = engine;
        if (m_bTouchPressed) {
            std::lock_guard lock(m_mtxMove);
            m_bMovePending = true;
            m_ptMove = engine;
        }
        break;
    case Step::FingerUp:
        ++m_nTouchGeneration;
        PressTouch();  // a quick tap: press and release together
        if (m_bTouchPressed)
            PostMouse(irr::EMIE_LMOUSE_LEFT_UP, engine.X, engine.Y, 0.0f);
        m_bTouchPressed = false;
        break;
    case Step::PinchBegin:
        // The first finger's press, if made, ends where that finger is now;
        // one still held back is dropped, so the pinch picks nothing.
        ++m_nTouchGeneration;
        m_bTouchPressWaiting = false;
        if (m_bTouchPressed)
            PostMouse(irr::EMIE_LMOUSE_LEFT_UP, m_ptTouchLast.X, m_ptTouchLast.Y, 0.0f);
        m_bTouchPressed = false;
        {
            std::lock_guard lock(WallLock());
            m_fPinchStartZ = m_fPinchZ = m_pAnimator->GetTargetZ();
        }
        break;
    case Step::PinchMove: {
        // The wall looks as many times nearer as the fingers spread: the
        // distance to it shrinks by the same factor. The animator clamps
        // the same way, so the steps stay in step with it.
        const double spread = m_touch.Scale();
        if (!(spread > 0.0))
            break;
        const float z = std::clamp(float(m_fPinchStartZ / spread), irr::scene::CameraAnimator::kZoomFarthest,
                                   irr::scene::CameraAnimator::kZoomNearest);
        if (z != m_fPinchZ)
            PostMouse(irr::EMIE_MOUSE_WHEEL, engine.X, engine.Y,
                      (z - m_fPinchZ) / irr::scene::CameraAnimator::kZoomStep);
        m_fPinchZ = z;
        break;
    }
    case Step::Cancel:
        ++m_nTouchGeneration;
        m_bTouchPressWaiting = false;
        if (m_bTouchPressed)
            PostMouse(irr::EMIE_LMOUSE_LEFT_UP, m_ptTouchLast.X, m_ptTouchLast.Y, 0.0f);
        m_bTouchPressed = false;
        break;
    case Step::PinchEnd:
    case Step::None: break;
    }
}

void CWallHost::ReleaseToRest()
{
    m_nWallCaptureCount = 0;
    ++m_nTouchGeneration;
    m_bTouchPressWaiting = false;
    m_bTouchPressed = false;
    if (QWidget::mouseGrabber() == m_pSurface)
        m_pSurface->releaseMouse();
    if (!m_pAnimator)
        return;
    // A lifted picture goes back first, then the camera to its rest over
    // the wall: centring forgets which picture was lifted.
    {
        std::lock_guard lock(WallLock());
        m_pAnimator->PutPicturesBack();
        m_pAnimator->SetWallCenter(float(m_nWallLength / 2));
    }
    Wake();
}

void CWallHost::SetPicturesLarge(bool large)
{
    m_bLargePictures = large;
    if (!m_pAnimator)
        return;  // the wall, made later, starts so
    {
        std::lock_guard lock(WallLock());
        m_pAnimator->SetRestZ(large ? irr::scene::CameraAnimator::kLargeRestZ : irr::scene::CameraAnimator::kRestZ);
    }
    Wake();
}

void CWallHost::Stop()
{
    // The render thread ends between two frames, outside the wall lock.
    if (m_thrRender.joinable()) {
        {
            std::lock_guard lock(m_mtxSwitch);
            m_bStop = true;
        }
        m_cvSwitch.notify_all();
        m_thrRender.join();
    }
    // No picture loader may still be inside ShowPictureFolder (or about to
    // enter it) once the engine objects go.
    std::unique_lock lock(m_mtxSwitch);
    m_bReady = false;
    m_bRendering = false;
    m_cvSwitch.notify_all();
    m_cvSwitch.wait(lock, [this] { return m_nSwitchCalls == 0; });
}

void CWallHost::FreeEngineObjects()
{
    if (m_pWallManager || m_pAnimator) {
        // The textures belong to the OpenGL context the render thread left.
        const bool current = m_device.AcquireRenderContext();
        {
            std::lock_guard lock(WallLock());
            m_pWallManager.reset();  // removes the wall's nodes and textures
            if (m_pCamera && m_pAnimator)
                m_pCamera->removeAnimator(m_pAnimator.get());
            m_pAnimator.Reset();
        }
        if (current)
            m_device.ReleaseRenderContext();
    }
    // The surface's X window still exists: the main window lets its parts
    // go before its own window.
    m_device.CloseDevice();
    m_pDevice = nullptr;
    m_pCamera = nullptr;
    m_pSceneManager = nullptr;
    m_pVideoDriver = nullptr;
}

}  // namespace era::wall
