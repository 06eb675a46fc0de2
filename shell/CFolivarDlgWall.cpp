#include "shell/CFolivarDlg.h"

// The picture wall host: creation of the wall in m_stcWall, its render
// thread, folder switches and the mouse forwarding.

#include "library/CFileTreeCtrl.h"
#include "platform/files/Paths.h"
#include "wall/CWallDevice.h"
#include "wall/CWallLock.h"
#include "wall/CWallManager.h"
#include "wall/CameraAnimator.h"

#include <irrlicht/irrlicht.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

namespace {

using era::wall::CWallDevice;

// Shortest time from one frame to the next while something moves.
constexpr auto kFramePause = std::chrono::milliseconds(30);
constexpr auto kHiddenPoll = std::chrono::milliseconds(1000);
// Time a frame may spend placing finished pictures (making their textures).
constexpr auto kPlaceBudget = std::chrono::milliseconds(12);

constexpr double kWheelDivisor = 120.0;

// The wall surface: a native X window that the engine draws into from the
// render thread. Until the engine has it, it is an ordinary black widget.
// Its visibility and size are mirrored in atomics for the render thread,
// which must not call into Qt.
class CWallWindow final : public QWidget {
public:
    explicit CWallWindow(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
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

private:
    bool m_bEngine = false;
    std::atomic<bool> m_bShown{false};
    std::atomic<irr::u32> m_nWidth{0};
    std::atomic<irr::u32> m_nHeight{0};
};

CWallWindow* WallWindow(QWidget* w)
{
    return static_cast<CWallWindow*>(w);
}

// Saves the current directory and restores it when it goes out of scope.
class CCurrentDirectoryGuard {
public:
    CCurrentDirectoryGuard() : m_strSaved(platform::files::currentDirectory()) {}
    ~CCurrentDirectoryGuard()
    {
        if (!m_strSaved.isEmpty())
            platform::files::setCurrentDirectory(m_strSaved);
    }

private:
    QString m_strSaved;
};

}  // namespace

QWidget* CFolivarDlg::CreateWallWindow()
{
    auto* wall = new CWallWindow(this);
    wall->m_onShown = [this] { WakeWall(); };
    wall->m_onExposed = [this] { WakeWall(); };
    return wall;
}

void CFolivarDlg::WakeWall()
{
    {
        std::lock_guard lock(m_mtxWallSwitch);
        m_bWallWake = true;
    }
    m_cvWallSwitch.notify_all();
}

bool CFolivarDlg::CreateWall()
{
    if (m_pDevice)
        return true;
    auto* surface = WallWindow(m_stcWall);
    CWallDevice* holder = CWallDevice::GetInstance();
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
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QStringLiteral("创建窗口失败"),
                        QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    m_pVideoDriver = m_pDevice->getVideoDriver();
    m_pSceneManager = m_pDevice->getSceneManager();
    m_pWallManager = new era::wall::CWallManager();
    m_pWallManager->SetTextureBudget(era::wall::CWallManager::kKioskTextureBudget);
    // A finished picture wakes the render thread to place it.
    m_pWallManager->SetOnPictureReady([this] { WakeWall(); });
    {
        // Only a wall created again after a failed attempt can have a folder.
        std::lock_guard lock(m_mtxWallSwitch);
        if (!m_strWallFolder.empty()) {
            m_pWallManager->SetFolder(m_strWallFolder.c_str());
            m_nWallLength = m_pWallManager->Build();
        }
    }
    m_pCamera = m_pSceneManager->addCameraSceneNode(nullptr, irr::core::vector3df(0, 0, -2500),
                                                    irr::core::vector3df(200, 0, 0), 0);
    m_pAnimator = new irr::scene::CameraAnimator(m_pWallManager->GetNodes(), m_pDevice, m_pSceneManager,
                                                 m_pDevice->getTimer()->getTime());
    m_pAnimator->SetWallCenter(float(m_nWallLength / 2));
    m_pCamera->addAnimator(m_pAnimator);
    m_pAnimator->drop();  // the camera keeps the only counted reference

    // The device was made on this thread; with OpenGL its context is current
    // here and must move to the render thread.
    holder->ReleaseRenderContext();
    {
        std::lock_guard lock(m_mtxWallSwitch);
        m_bWallReady = true;
        m_bWallRendering = true;
        m_bWallStop = false;
    }
    m_thrWallRender = std::thread(&CFolivarDlg::WallRenderThread, this);
    return true;
}

int CFolivarDlg::WallRenderThread(CFolivarDlg* dlg)
{
    dlg->RunWallRenderLoop();
    return 0;
}

void CFolivarDlg::RunWallRenderLoop()
{
    CWallDevice* holder = CWallDevice::GetInstance();
    auto* surface = WallWindow(m_stcWall);
    const bool canDraw = holder->AcquireRenderContext();
    const bool openGL = m_pVideoDriver->getDriverType() == irr::video::EDT_OPENGL;
    // The engine keeps the size its window had at creation. When the window
    // is larger (the enlarged view), OpenGL would draw into a corner of it:
    // the frame is drawn at the engine's size and stretched over the window,
    // as the mouse forwarding's scaling expects.
    const irr::core::dimension2d<irr::u32> engineSize = m_pVideoDriver->getScreenSize();
    irr::video::ITexture* stretchTarget = nullptr;

    // Frames are drawn only when something changed: the camera or a picture
    // moves, a picture was placed, the window was exposed or resized, or an
    // input event or folder switch came in. Otherwise the thread sleeps.
    bool moving = true;  // the animator moved at the last frame
    bool unseen = true;  // the window was hidden since the last frame
    while (canDraw && m_pDevice->run()) {
        bool wake;
        {
            std::lock_guard lock(m_mtxWallSwitch);
            if (m_bWallStop)
                break;
            wake = m_bWallWake || m_bWallSwitchPending;
            m_bWallWake = false;
        }
        if (!surface->IsShown()) {
            {
                std::lock_guard wallLock(era::wall::WallLock());
                ServeWallSwitch();  // a folder chosen just before the category changed
                // The build goes on behind another category: finished
                // pictures are placed (not drawn), so none waits in memory.
                const irr::core::vector3df camera = m_pCamera->getPosition();
                m_pWallManager->Pump(camera.X, m_pAnimator->GetTargetX(), kPlaceBudget);
                FinishWallBuildIfDone();
            }
            std::unique_lock lock(m_mtxWallSwitch);
            m_cvWallSwitch.wait_for(lock, kHiddenPoll,
                                    [this] { return m_bWallStop || m_bWallSwitchPending || m_bWallWake; });
            m_bWallWake = false;
            moving = false;  // the pause does not count as animation time
            unseen = true;   // drawn again as soon as it shows
            continue;
        }
        const auto frameStart = std::chrono::steady_clock::now();
        bool drawn = false;
        {
            std::lock_guard wallLock(era::wall::WallLock());
            const bool switched = ServeWallSwitch();
            const irr::core::vector3df camera = m_pCamera->getPosition();
            const bool placed = m_pWallManager->Pump(camera.X, m_pAnimator->GetTargetX(), kPlaceBudget);
            FinishWallBuildIfDone();
            if (wake || unseen || placed || switched || moving || m_pAnimator->IsMoving()) {
                if (!moving)
                    m_pAnimator->Resume(m_pDevice->getTimer()->getTime());
                const irr::core::dimension2d<irr::u32> windowSize = surface->Size();
                const bool stretch = openGL && windowSize != engineSize && windowSize.Width > 0 &&
                                     windowSize.Height > 0 &&
                                     m_pVideoDriver->queryFeature(irr::video::EVDF_RENDER_TO_TARGET);
                if (stretch && !stretchTarget)
                    stretchTarget = m_pVideoDriver->addRenderTargetTexture(engineSize, "#wall/frame");
                const irr::video::SColor black(255, 0, 0, 0);
                m_pVideoDriver->beginScene(true, true, black);
                if (stretch && stretchTarget) {
                    m_pVideoDriver->setRenderTarget(stretchTarget, true, true, black);
                    m_pSceneManager->drawAll();
                    m_pVideoDriver->setRenderTarget(nullptr, false, false);
                    m_pVideoDriver->OnResize(windowSize);
                    m_pVideoDriver->draw2DImage(
                        stretchTarget, irr::core::rect<irr::s32>(0, 0, windowSize.Width, windowSize.Height),
                        irr::core::rect<irr::s32>(0, 0, engineSize.Width, engineSize.Height));
                    m_pVideoDriver->OnResize(engineSize);
                } else {
                    m_pSceneManager->drawAll();
                }
                m_pVideoDriver->endScene();
                moving = m_pAnimator->IsMoving();
                unseen = false;
                drawn = true;
                ++m_nWallFrames;
            }
        }
        // The pause is outside the wall lock, so input is never held up by it.
        std::unique_lock lock(m_mtxWallSwitch);
        if (drawn && moving) {
            m_cvWallSwitch.wait_until(lock, frameStart + kFramePause, [this] { return m_bWallStop; });
        } else {
            m_cvWallSwitch.wait_for(lock, kHiddenPoll,
                                    [this] { return m_bWallStop || m_bWallSwitchPending || m_bWallWake; });
        }
    }

    if (stretchTarget) {
        std::lock_guard wallLock(era::wall::WallLock());
        m_pVideoDriver->removeTexture(stretchTarget);
    }
    {
        // Folder switches can no longer be served: release their waiters.
        std::lock_guard lock(m_mtxWallSwitch);
        m_bWallRendering = false;
        m_bWallSwitchPending = false;
    }
    m_cvWallSwitch.notify_all();
    if (canDraw)
        holder->ReleaseRenderContext();  // the teardown frees the textures on the UI thread
}

// Render thread, holding the wall lock: carries out a folder switch that the
// picture loader thread handed over. The new wall replaces the old one at
// once with a placeholder in every place; its pictures arrive frame by frame
// (FinishWallBuildIfDone settles the wall length when the last one is in).
// True when a switch was served.
bool CFolivarDlg::ServeWallSwitch()
{
    std::string folder;
    {
        std::lock_guard lock(m_mtxWallSwitch);
        if (!m_bWallSwitchPending)
            return false;
        folder = m_strWallPending;
    }
    // SetFolder clears the old wall (dropping the work left of its build)
    // and makes the folder the current directory; the old nodes are gone, so
    // the animator forgets them first.
    m_pWallManager->SetFolder(folder.c_str());
    m_pAnimator->SetWallCenter(0.0f);
    // Every place is known from the folder's listing: the camera flies to the
    // middle at once, and the pictures nearest it are decoded first.
    const int expected = m_pWallManager->BeginBuild(era::wall::CWallManager::kFocusMiddle);
    const float center = float(expected / 2);
    m_pWallManager->Pump(center, center, std::chrono::milliseconds(0));  // nothing is ready yet
    m_nWallLength = expected;
    m_pAnimator->SetWallCenter(center);
    m_nWallExpectedLength = expected;
    FinishWallBuildIfDone();
    {
        std::lock_guard lock(m_mtxWallSwitch);
        m_bWallSwitchPending = false;
        ++m_nWallSwitchesDone;
    }
    m_cvWallSwitch.notify_all();
    return true;
}

// Holding the wall lock: when the build has placed its last picture and
// pictures at the end of the folder did not decode, the wall is shorter than
// its places promised. The camera then aims at the real middle, unless the
// visitor has already moved it.
void CFolivarDlg::FinishWallBuildIfDone()
{
    if (m_nWallExpectedLength < 0 || m_pWallManager->IsBuilding())
        return;
    const int length = m_pWallManager->GetWallLength();
    const int expected = m_nWallExpectedLength;
    m_nWallExpectedLength = -1;
    m_nWallLength = length;
    if (length == expected)
        return;
    const bool untouched = m_pAnimator->GetTargetX() == float(expected / 2) && !m_pAnimator->GetSelected() &&
                           !m_pAnimator->IsDragging();
    if (untouched)
        m_pAnimator->SetWallCenter(float(length / 2));
    else
        m_pAnimator->SetWallLength(length);
}

void CFolivarDlg::ShowPictureFolder(const QString& folder)
{
    std::unique_lock lock(m_mtxWallSwitch);
    if (!m_bWallReady)
        return;  // no wall yet
    ++m_nWallSwitchCalls;
    lock.unlock();

    {
        CCurrentDirectoryGuard savedDirectory;
        // The engine takes narrow strings: the name's own bytes on disk.
        const std::string narrow = platform::files::toPath(folder).native();

        lock.lock();
        // Only one switch at a time is handed over.
        m_cvWallSwitch.wait(lock, [this] { return !m_bWallSwitchPending || !m_bWallRendering; });
        if (m_bWallReady && m_bWallRendering && narrow != m_strWallFolder) {
            m_strWallFolder = narrow;
            m_strWallPending = narrow;
            m_bWallSwitchPending = true;
            const unsigned ticket = ++m_nWallSwitchesAsked;
            m_cvWallSwitch.notify_all();
            // The render thread rebuilds the wall between two frames; this
            // thread waits, so the tree's loading flag lasts until then.
            m_cvWallSwitch.wait(lock, [&] { return m_nWallSwitchesDone >= ticket || !m_bWallRendering; });
        }
        lock.unlock();
    }

    lock.lock();
    --m_nWallSwitchCalls;
    lock.unlock();
    m_cvWallSwitch.notify_all();
}

void CFolivarDlg::PostWallMouse(int kind, int x, int y, float wheel)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMOUSE_INPUT_EVENT(kind);
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = wheel;
    // The animator's event handling shares its state with the frames.
    {
        std::lock_guard lock(era::wall::WallLock());
        m_pSceneManager->postEventFromUser(event);
    }
    WakeWall();  // the render thread may be asleep on a still wall
}

bool CFolivarDlg::ForwardWallMouse(QObject* target, QEvent* event)
{
    if (!m_pDevice || !m_stcWall || !m_stcWall->isVisible() || target != m_stcWall)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::Wheel)
        return false;

    // The wall window's rectangle in the main window's coordinates.
    const QRect wall(m_stcWall->mapTo(this, QPoint(0, 0)), m_stcWall->size());
    if (wall.isEmpty())
        return false;
    const double scaleX = double(m_rcWall.width()) / wall.width();
    const double scaleY = double(m_rcWall.height()) / wall.height();

    if (type == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (delta == 0)
            return false;  // a sideways turn is no zoom
        // The position goes as the visitor's screen has it.
        const QPoint screen = wheel->globalPosition().toPoint();
        PostWallMouse(irr::EMIE_MOUSE_WHEEL, screen.x(), screen.y(), float(delta / kWheelDivisor));
        return false;
    }

    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint local = mouse->position().toPoint();

    if (type == QEvent::MouseButtonRelease) {
        if (--m_nWallCaptureCount < 1)
            m_nWallCaptureCount = 0;
        if (QWidget::mouseGrabber() == m_stcWall)
            m_stcWall->releaseMouse();
        PostWallMouse(irr::EMIE_LMOUSE_LEFT_UP, int(local.x() * scaleX), int(local.y() * scaleY), 0.0f);
        return false;
    }

    // A press (a quick second tap arrives as a double click).
    m_stcWall->grabMouse();
    ++m_nWallCaptureCount;
    const QPoint point = local + wall.topLeft();
    {
        std::lock_guard lock(era::wall::WallLock());
        m_pAnimator->SetCursorScaling(IsFullView(), scaleX);
    }
    PostWallMouse(irr::EMIE_LMOUSE_PRESSED_DOWN, int((point.x() - wall.left()) * scaleX),
                  int((point.y() - wall.top()) * scaleY), 0.0f);
    return true;
}

void CFolivarDlg::DestroyWall()
{
    // The render thread ends between two frames, outside the wall lock.
    if (m_thrWallRender.joinable()) {
        {
            std::lock_guard lock(m_mtxWallSwitch);
            m_bWallStop = true;
        }
        m_cvWallSwitch.notify_all();
        m_thrWallRender.join();
    }
    {
        // No picture loader may still be inside ShowPictureFolder (or about
        // to enter it) once this window's members are gone.
        std::unique_lock lock(m_mtxWallSwitch);
        m_bWallReady = false;
        m_bWallRendering = false;
        m_cvWallSwitch.notify_all();
        m_cvWallSwitch.wait(lock, [this] { return m_nWallSwitchCalls == 0; });
    }
    while (g_bPictureLoading.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    if (m_pWallManager || m_pAnimator) {
        CWallDevice* holder = CWallDevice::GetInstance();
        // The textures belong to the OpenGL context the render thread left.
        const bool current = holder->AcquireRenderContext();
        {
            std::lock_guard lock(era::wall::WallLock());
            delete m_pWallManager;  // removes the wall's nodes and textures
            m_pWallManager = nullptr;
            if (m_pCamera && m_pAnimator)
                m_pCamera->removeAnimator(m_pAnimator);  // the camera's reference was the last
            m_pAnimator = nullptr;
        }
        if (current)
            holder->ReleaseRenderContext();
    }
    CWallDevice::DeleteInstance();  // the device itself lives until the process ends
}
