#pragma once

#include "library/IFileTreeHost.h"
#include "shell/Layout.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace irr {
class IrrlichtDevice;
namespace scene {
class CameraAnimator;
class ICameraSceneNode;
class ISceneManager;
}  // namespace scene
namespace video {
class IVideoDriver;
}
}  // namespace irr
namespace era::wall {
class CWallManager;
}

class CBrowserEventSink;
class CButtonST;
class CDlgProgress;
class CExplorer;
class CFileTreeCtrl;
class CFlash;
class CMediaplayer;
class CMySliderControl;
class CPdfreader;
class CVideoFullScreen;
class CSoundCard;
class QFrame;
class QPushButton;
class QTreeWidgetItem;

enum ViewerMode {
    VIEW_BROWSER = 0,
    VIEW_PDF = 1,
    VIEW_VIDEO = 2,
    VIEW_WALL = 3,
    VIEW_FLASH = 4,
    VIEW_AR = 5,
};

// The kiosk's one screen: a borderless window over the whole primary
// display with the content tree on the left, one viewer on the right and a
// band of bitmap buttons along the bottom, all laid out in proportion to a
// 1880 x 1080 design canvas.
class CFolivarDlg final : public QDialog, public IFileTreeHost {
    Q_OBJECT
public:
    explicit CFolivarDlg(QWidget* parent = nullptr);
    ~CFolivarDlg() override;

    // Builds the window; called once before it is shown.
    bool OnInitDialog();
    // Runs the window modally (OnInitDialog, then the modal loop).
    int DoModal();

    void LayoutControls();
    void ShowViewer(ViewerMode mode);
    static bool IsWindows7();

    // Category commands.
    void OnPaper();
    void OnArticle();
    void OnVideo();
    void OnPicture();
    void OnFlash();
    void OnAr();
    void OnRefreshCategory();

    void OnBack();
    void OnForward();
    void OnActualSize();
    void ToggleFullView();
    bool IsFullView() const { return m_bFullView; }

    // A click on the tree at a point in its viewport's coordinates.
    void OnTreeClick(const QPoint& viewportPoint);

    // The kiosk's input rules, run on every event of the GUI thread before
    // it reaches its target (installed as an application event filter).
    // True: the event is swallowed.
    bool PreTranslateMessage(QObject* target, QEvent* event);
    // Mouse input over the picture wall, forwarded to the wall's camera.
    // True: the filter stops here and lets the event through.
    bool ForwardWallMouse(QObject* target, QEvent* event);

    // IFileTreeHost
    void RepaintWindow() override;
    void RefreshBrowser() override;
    bool IsOnline() const override;
    void BrowserNavigate(const QString& url) override;
    void BrowserNavigate2(const QString& url) override;
    QString PdfSrc() const override;
    void PdfLoadFile(const QString& file) override;
    void InvalidatePdf() override;
    QString FlashMovie() const override;
    void RecreateFlash() override;
    void FlashLoadMovie(int layer, const QString& url) override;
    void FlashPlay() override;
    bool LoadVideo(const QString& file) override;
    void ShowPictureFolder(const QString& folder) override;

    // The program folder found at start-up; the home page lies under it.
    QString HomePage() const;

    // State read by several parts of the program.
    int m_nCategory = 0;
    QRect m_rcView;
    QRect m_rcWall;
    bool m_bFullView = false;

    // Controls; owned by this window through Qt's parent chain.
    QFrame* m_stcViewFrame = nullptr;
    CFlash* m_flash = nullptr;
    QWidget* m_stcWall = nullptr;
    CFileTreeCtrl* m_tree = nullptr;
    CExplorer* m_browser = nullptr;
    CMediaplayer* m_mediaPlayer = nullptr;
    CPdfreader* m_pdf = nullptr;
    CDlgProgress* m_dlgProgress = nullptr;
    CButtonST* m_btnPaper = nullptr;
    CButtonST* m_btnArticle = nullptr;
    CButtonST* m_btnVideo = nullptr;
    CButtonST* m_btnPicture = nullptr;
    CButtonST* m_btnCollage = nullptr;
    CButtonST* m_btnFlash = nullptr;
    CButtonST* m_btnAdmin = nullptr;
    CButtonST* m_btnBack = nullptr;
    CButtonST* m_btnForward = nullptr;
    CButtonST* m_btnFullView = nullptr;
    CButtonST* m_btnActualSize = nullptr;
    CButtonST* m_btnAr = nullptr;
    CButtonST* m_btnPlay = nullptr;
    QPushButton* m_btnCollage2 = nullptr;  // control 1035
    QWidget* m_stcVideo = nullptr;

    // ---- picture wall host ----
    // Creates the engine device in m_stcWall, the wall, its camera and
    // animator, and starts the render thread. UI thread; only while no
    // device exists. False (after telling the visitor) when no device can
    // be had.
    bool CreateWall();
    // The render thread's procedure; returns 0.
    static int WallRenderThread(CFolivarDlg* dlg);
    // Mouse captures taken for the wall and not yet released (UI thread).
    int m_nWallCaptureCount = 0;
    // The wall's engine objects. Written by CreateWall before the render
    // thread starts and by the teardown after it ended; in between they are
    // used under the wall lock (era::wall::WallLock()).
    irr::IrrlichtDevice* m_pDevice = nullptr;
    era::wall::CWallManager* m_pWallManager = nullptr;  // owned
    irr::scene::ICameraSceneNode* m_pCamera = nullptr;  // owned by the scene
    int m_nWallLength = 0;
    // Render thread, under the wall lock: the length the places of the build
    // in progress promise, -1 when no build is in progress.
    int m_nWallExpectedLength = -1;
    // Frames drawn so far (for checks and measurements).
    std::atomic<unsigned long> m_nWallFrames{0};
    irr::scene::CameraAnimator* m_pAnimator = nullptr;  // the camera holds its reference
    irr::scene::ISceneManager* m_pSceneManager = nullptr;
    irr::video::IVideoDriver* m_pVideoDriver = nullptr;

private:
    QWidget* CreateWallWindow();
    void RunWallRenderLoop();
    bool ServeWallSwitch();
    void FinishWallBuildIfDone();
    // Asks the render thread for a frame (any thread).
    void WakeWall();
    void PostWallMouse(int event, int x, int y, float wheel);
    void DestroyWall();

    std::thread m_thrWallRender;  // UI thread: started by CreateWall, joined by DestroyWall
    // Hand-off of folder switches from the picture loader thread to the
    // render thread, which owns the engine's textures.
    std::mutex m_mtxWallSwitch;  // guards the fields down to m_nWallSwitchCalls
    std::condition_variable m_cvWallSwitch;
    bool m_bWallReady = false;      // the wall exists and accepts folder switches
    bool m_bWallRendering = false;  // the render thread runs and serves switches
    bool m_bWallStop = false;       // the teardown asks the render thread to end
    bool m_bWallWake = false;       // cuts the render thread's hidden-wall poll short
    std::string m_strWallFolder;    // the folder shown, in the file system's bytes
    std::string m_strWallPending;   // the folder the render thread is to switch to
    bool m_bWallSwitchPending = false;
    unsigned m_nWallSwitchesAsked = 0;
    unsigned m_nWallSwitchesDone = 0;
    int m_nWallSwitchCalls = 0;     // threads inside ShowPictureFolder

    // ---- video view ----
public:
    void PlayVideo();
    void PauseVideo();
    // Stops the video and hides the video view (every viewer but video).
    void StopVideo();
    // The button of the full-view video window: back to the normal layout.
    void LeaveVideoFullScreen();
    void OnPlayPause();  // button 1040
    // A scroll notification of the position or volume slider.
    void OnHScroll(int code, int pos, CMySliderControl* slider);
    // The engine's end of playback: the tree plays the next video.
    void OnPlayComplete();
    bool IsVideoTimerRunning() const { return m_nTimer2 != 0; }

    CMySliderControl* m_sldPosition = nullptr;  // 1041, whole seconds
    CMySliderControl* m_sldVolume = nullptr;    // 1042, -1000 .. 0
    CVideoFullScreen* m_dlgVideoFullScreen = nullptr;
    CSoundCard* m_stcSoundCard = nullptr;  // the video area's title card for sound-only files
    int m_nVideoState = 2;  // 0 playing, 1 paused, 2 nothing playable

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void CreateVideoControls();
    void InitVideo();
    void ShutdownVideo();
    void ArrangeVideo();  // the video arrangement of ShowViewer
    void OnVideoTimer();
    void StartVideoTimer();
    void KillVideoTimer();
    void SetPlayButtonImages(bool pause);
    // After a file that cannot be played: play icon, position at the start,
    // a black video area instead of an old frame or a title card.
    void ShowVideoStopped();
    bool VideoWindowProc(const QByteArray& eventType, void* message, qintptr* result);

    int m_nTimer2 = 0;            // the position timer, 500 ms while a playable video is loaded
    quint32 m_atomKinemo = 0;     // the atom of the engine's ClientMessages
    QSize m_szOwnerWindow;        // size at the last ConfigureNotify: size change or move

    // ---- kiosk guards and launchers ----
public:
    // The administration button: closes the AR window, then the password
    // and, when it is right, the console.
    void OnOK();
    // Ends the kiosk: closes the AR window and then the main window. The
    // only close request the window obeys.
    void ExitKiosk();
    void LaunchCollage();
    // The AR program's top-level window, started when there is none; 0 when
    // it does not appear within about two seconds.
    unsigned long FindOrLaunchArWindow();
    // Where the collage program is installed.
    static QString CollageFolder();

private:
    void InstallGuards();
    void OnDestroy();
    void SetTaskbarOnTop(bool onTop);
    void HideArWindow();
    void ShowArViewer();
    void KeepArInFront();
    // Puts the window back at the screen's origin if something moved it.
    void KeepInPlace();
    // Asks the window manager to keep the window full screen, above the
    // others and on every desktop.
    void PinToScreen();
    // Brings the window back when a window manager action hid, iconified,
    // unpinned or covered it, or took the focus to another program's window.
    void KeepOnScreen();
    void RunAdministration();

    bool m_bExitRequested = false;  // set only on the way out through the console
    bool m_bDestroyed = false;
    bool m_bGuardPosition = false;  // the no-move guard is active

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CFolivarDlg)

    void CreateTemplateControls();
    void SkinButtons();
    void ClearTreeForCommand();
    // Leaves full view: shows the tree and the band again, the view shrinks.
    void RestoreNormalView();
    QWidget* ControlById(int id) const;
    void PlaceOverlay(QWidget* button, QWidget* viewer, const EdgeRect& slot);

    // ---- return to the start when the visitor leaves ----
public:
    // Time without input after which the kiosk returns to its start state;
    // 0: never. Read from set.ini at start; tests may shorten it.
    void SetIdleTimeout(int ms);
    int IdleTimeout() const { return m_nIdleMs; }
    // The start state: newspapers with the home page, full view off, video
    // stopped at its start volume, the wall let go. Called when the idle
    // time has passed with no administration window open.
    void ReturnToStart();
    // The folder the home page is found under: the executable's, set in
    // OnInitDialog; tests that run from another program set their own.
    void SetProgramFolder(const QString& strFolder) { m_strProgramFolder = strFolder; }

private:
    void ReadIdleSetting();
    void NoteInput(const QEvent* event);
    void CheckIdle();
    void ReleaseWall();

    int m_nIdleMs = 0;
    QElapsedTimer m_tmLastInput;   // restarted by every touch, click or key
    bool m_bAtStart = true;        // nothing was touched since the last return
    bool m_bConsoleOpen = false;   // the administrator console runs: never interrupted
    QPointer<QDialog> m_dlgPassword;  // the keypad while it is open
    int m_nStartVolume = 0;        // the volume slider's position at start

    QString m_strProgramFolder;  // the executable's folder, found in OnInitDialog
    QIcon m_hIcon;
    QPixmap m_bmpBackground;     // the background scaled to the window, redrawn on resize
    CBrowserEventSink* m_browserSink = nullptr;
    int m_nTimer1 = 0;
};
