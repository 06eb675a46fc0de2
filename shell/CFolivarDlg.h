#pragma once

#include "library/Catalogue.h"
#include "library/IFileTreeHost.h"
#include "shell/Layout.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <map>
#include <memory>

namespace speech {
class CSpeaker;
}
namespace era::wall {
class CWallHost;
}
namespace library {
class CFileTreeCtrl;
class CKioskSettings;
}  // namespace library
namespace platform::ui {
class CButtonST;
}
namespace reading {
class CReadingRecorder;
}
namespace video {
class CMySliderControl;
class CVideoView;
}  // namespace video
namespace viewers {
class CBrowserEventSink;
class CDlgProgress;
class CExplorer;
class CFlash;
class CMediaplayer;
class CPdfreader;
}  // namespace viewers

class QFrame;
class QPushButton;
class QTreeWidgetItem;

namespace shell {

class CAccessButton;
class CAccessPanel;
class CClosedHours;
class CIdleWarning;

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
// 1880 x 1080 design canvas. The picture wall and the video view are parts
// of their own; the window lays them out and forwards to them.
class CFolivarDlg final : public QDialog, public library::IFileTreeHost {
    Q_OBJECT
public:
    // `settings` is the kiosk's run-time settings (the online flag); null
    // reads as offline.
    explicit CFolivarDlg(QWidget* parent = nullptr, library::CKioskSettings* settings = nullptr);
    ~CFolivarDlg() override;

    // Builds the window; called once before it is shown.
    bool OnInitDialog();
    // Runs the window modally (OnInitDialog, then the modal loop).
    int DoModal();

    void LayoutControls();
    void ShowViewer(ViewerMode mode);
    static bool IsWindows7();

    // Category commands: the tree, the viewer and the buttons of a category.
    void ShowCategory(int code);
    void OnPaper() { ShowCategory(CAT_PAPER); }
    void OnArticle() { ShowCategory(CAT_ARTICLE); }
    void OnVideo() { ShowCategory(CAT_VIDEO); }
    void OnPicture() { ShowCategory(CAT_PICTURE); }
    void OnFlash() { ShowCategory(CAT_FLASH); }
    void OnAr() { ShowCategory(CAT_AR); }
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

    // The program folder; the home page lies under it.
    QString HomePage() const;
    // ---- picture wall ----
    bool CreateWall();

    // ---- video view ----
    void PlayVideo();
    void PauseVideo();
    // Stops the video and hides the video view (every viewer but video).
    void StopVideo();
    // The button of the full-view video window: back to the normal layout.
    void LeaveVideoFullScreen();
    void OnPlayPause();  // button 1040
    // A scroll notification of the position or volume slider.
    void OnHScroll(int code, int pos, video::CMySliderControl* slider);
    // The engine's end of playback: the tree plays the next video.
    void OnPlayComplete();

    // ---- kiosk guards and launchers ----
    // The administration button: closes the AR window, then the password
    // and, when it is right, the console.
    void OnOK();
    void LaunchCollage();
    // The AR program's top-level window, started when there is none; 0 when
    // it does not appear within about two seconds.
    unsigned long FindOrLaunchArWindow();
    // Where the collage program is installed.
    static QString CollageFolder();

    // ---- return to the start when the visitor leaves ----
    // Time without input after which the kiosk returns to its start state;
    // 0: never. Read from set.ini at start; tests may shorten it.
    void SetIdleTimeout(int ms);
    int IdleTimeout() const { return m_nIdleMs; }
    // How long the question "还在阅读吗？" stands before the return. Read from
    // set.ini at start (at least 20 s there); tests may shorten it.
    void SetIdleWarning(int ms);
    int IdleWarning() const { return m_nWarnMs; }
    bool IsIdleWarningShown() const;
    // The start state for the next visitor: newspapers with the home page in
    // a new web session (no cookies, storage, cache or history of the last
    // one), full view off, video stopped at its start volume, the PDF
    // viewer empty at its start zoom, the wall at rest with no picture
    // lifted, the tree collapsed at its top. Called when the question before
    // the return was not answered.
    void ReturnToStart();

    // ---- opening hours: the dark screen while the library is closed ----
    CClosedHours& ClosedHours() const { return *m_closedHours; }

    // ---- reading statistics: what the viewers showed, per day ----
    reading::CReadingRecorder& Reading() const { return *m_reading; }

    // ---- accessibility: large text and read-aloud, for one visitor ----
    bool IsLargeText() const { return m_bLargeText; }
    bool IsReadAloud() const { return m_bReadAloud; }
    void SetLargeText(bool on);
    // Turns read-aloud on or off and says so ("朗读已打开" / "朗读已关闭").
    void SetReadAloud(bool on);
    speech::CSpeaker& Speaker() const { return *m_speaker; }
    CAccessButton* AccessButton() const { return m_btnAccess; }
    CAccessPanel* AccessPanel() const { return m_dlgAccess; }
    // The viewers' "朗读" control, shown while read-aloud is on: reads what
    // the viewer shows.
    QPushButton* ReadContentButton() const { return m_btnReadContent; }
    // Reads aloud what the viewer shows: a page's main text, the PDF page's
    // text, a video's title and length, an album's name and picture count.
    void ReadContent();

    // ---- parts and state, for the window's users and checks ----
    int Category() const { return m_nCategory; }
    // Sets the category alone, without its command (for checks of the
    // layout and the refresh message).
    void SetCategory(int code) { m_nCategory = code; }
    QRect ViewRect() const { return m_rcView; }  // the view rectangle now
    QRect WallRect() const { return m_rcWall; }  // the wall in the normal layout
    library::CFileTreeCtrl* Tree() const { return m_tree; }
    viewers::CExplorer* Browser() const { return m_browser; }
    viewers::CPdfreader* Pdf() const { return m_pdf; }
    viewers::CFlash* Flash() const { return m_flash; }
    viewers::CDlgProgress* Progress() const { return m_dlgProgress; }
    QFrame* ViewFrame() const { return m_stcViewFrame; }
    QPushButton* Collage2() const { return m_btnCollage2; }  // control 1035
    // The bitmap button with control id `id`, or nullptr.
    platform::ui::CButtonST* Button(int id) const;
    era::wall::CWallHost& Wall() const { return *m_wall; }
    QWidget* WallSurface() const;
    video::CVideoView& Video() const { return *m_video; }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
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
    // Paints the area now and waits until the X server has the picture.
    void PushToScreen(const QRect& area);
    // Leaves full view: shows the tree and the band again, the view shrinks.
    void RestoreNormalView();
    void PlaceOverlay(QWidget* button, QWidget* viewer, const EdgeRect& slot);
    void ArrangeVideo();  // the video arrangement of ShowViewer

    void InstallGuards();
    void OnDestroy();
    void SetTaskbarOnTop(bool onTop);
    void HideArWindow();
    void ShowArViewer();
    void KeepArInFront();
    // Closes the AR program's window, if it is open, and waits for it.
    void CloseArWindow();
    // Puts the window back at the screen's origin if something moved it.
    void KeepInPlace();
    // Asks the window manager to keep the window full screen, above the
    // others and on every desktop.
    void PinToScreen();
    // Brings the window back when a window manager action hid, iconified,
    // unpinned or covered it, or took the focus to another program's window.
    void KeepOnScreen();
    void RunAdministration();

    void CreateAccessControls();
    // The "无障碍" button's place; in large text also the band's buttons.
    void PlaceAccessControls(const MainLayout& layout);
    // In large text every page opens at the large zoom.
    void KeepLargeZoom();
    // Large text's glyph size in pixels on this screen; 0 without large text.
    int LargeTextPx() const;
    // In large text: the view's overlay buttons a finger's size, their
    // captions written large, at the places `mode` gives them.
    void PlaceLargeOverlays(ViewerMode mode);
    // In large text an article opens at the view's width (a new document)
    // and is never shown narrower than it.
    void KeepPdfWide(bool newDocument);
    // Both modes off, speech silent, the panel closed: the next visitor's start.
    void ResetAccessModes();
    // With read-aloud on, a first touch on a control or tree row speaks it
    // and reaches nothing; a second touch on it within 3 s goes through.
    // True: the event is swallowed.
    bool ExploreByTouch(QObject* target, QEvent* event);
    // Read-aloud: a tree row was opened; a file's title is said.
    void AnnounceOpened(const QTreeWidgetItem* item);

    void StartReadingStatistics();
    // A viewer opened `path` of `category`; any thread.
    void NoteOpened(int category, const QString& path);

    void ReadIdleSetting();
    void NoteInput(const QEvent* event);
    // A second finger on the window makes the touch a pinch: the first
    // finger's press (a mouse press to the band) clicks no button. True when
    // the event is to be dropped.
    bool NotePinch(QObject* target, const QEvent* event);
    void CheckIdle();
    bool IdlePassed() const;
    // Closes a forgotten keypad; false while the console or another
    // question is open (the return then waits).
    bool ClearWayForWarning();
    void StartIdleWarning();
    void CountDown();
    void ContinueAfterWarning();
    // While the question stands, a touch answers it and reaches nothing
    // else; true: the event is swallowed.
    bool AnswerIdleWarning(QEvent* event);
    // After a clip's end: the tree's next video.
    void PlayNextClip();

    library::CKioskSettings* m_pSettings;
    int m_nCategory = 0;
    QRect m_rcView;
    QRect m_rcWall;
    bool m_bFullView = false;

    // Controls; owned by this window through Qt's parent chain.
    QFrame* m_stcViewFrame = nullptr;
    viewers::CFlash* m_flash = nullptr;
    library::CFileTreeCtrl* m_tree = nullptr;
    viewers::CExplorer* m_browser = nullptr;
    viewers::CMediaplayer* m_mediaPlayer = nullptr;
    viewers::CPdfreader* m_pdf = nullptr;
    viewers::CDlgProgress* m_dlgProgress = nullptr;
    std::map<int, platform::ui::CButtonST*> m_mapButtons;  // the bitmap buttons by control id
    QPushButton* m_btnCollage2 = nullptr;  // control 1035
    viewers::CBrowserEventSink* m_browserSink = nullptr;

    // The parts; the wall goes before the video (its render thread draws
    // into this window until it is stopped).
    std::unique_ptr<video::CVideoView> m_video;
    std::unique_ptr<era::wall::CWallHost> m_wall;
    CClosedHours* m_closedHours = nullptr;  // a child QObject, made by OnInitDialog
    reading::CReadingRecorder* m_reading = nullptr;  // a child QObject, made by OnInitDialog

    bool m_bExitRequested = false;  // set only on the way out through the console
    bool m_bDestroyed = false;
    bool m_bGuardPosition = false;  // the no-move guard is active

    int m_nIdleMs = 0;
    int m_nWarnMs = 30000;
    CIdleWarning* m_dlgIdleWarning = nullptr;  // made at the first question; owned by this window
    QElapsedTimer m_tmWarning;  // since the question was asked
    bool m_bSwallowAnswer = false;  // the touch that answered is still down
    bool m_bPinch = false;  // the touch on the window has had two fingers
    QElapsedTimer m_tmAnswerReleased;  // since that touch was lifted
    bool m_bNextClipPending = false;  // a clip ended under the question
    QElapsedTimer m_tmLastInput;  // restarted by every touch, click or key
    bool m_bAtStart = true;  // nothing was touched since the last return
    bool m_bConsoleOpen = false;  // the administrator console runs: never interrupted
    QPointer<QDialog> m_dlgPassword;  // the keypad while it is open
    int m_nStartVolume = 0;  // the volume slider's position at start

    std::unique_ptr<speech::CSpeaker> m_speaker;
    CAccessButton* m_btnAccess = nullptr;  // child of this window
    CAccessPanel* m_dlgAccess = nullptr;  // child of this window
    QPushButton* m_btnReadContent = nullptr;  // child of this window
    bool m_bLargeText = false;
    bool m_bReadAloud = false;
    const void* m_pArmedItem = nullptr;  // read-aloud: the control or row touched once
    QElapsedTimer m_tmArmed;  // since that first touch
    QPointer<QWidget> m_pSwallowRelease;  // its press was taken: so is its release

    QIcon m_hIcon;
    QPixmap m_bmpBackground;  // the background scaled to the window, redrawn on resize
    int m_nTimer1 = 0;
};

}  // namespace shell
