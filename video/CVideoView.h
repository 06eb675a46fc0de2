#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QByteArray;
class QLabel;
class QWidget;

namespace platform::ui {
class CButtonST;
}

namespace video {

class CMySliderControl;
class CSoundCard;
class CVideoFullScreen;

// What the video view is doing with the file it was given.
enum class PlayState {
    Playing,
    Paused,
    Unplayable,  // nothing loaded, or the file cannot be played
};

// The video view of the main window: the host area in which the engine
// draws, the position and volume sliders, the play/pause button, the
// position timer, the engine's messages and the full-view arrangement.
// Every call is for the UI thread.
class CVideoView final : public QObject {
    Q_OBJECT
public:
    // Creates the host area, the sliders and the title card as children of
    // `window`; `playButton` is the window's play/pause button (1040).
    CVideoView(QWidget* window, platform::ui::CButtonST* playButton);
    ~CVideoView() override;

    // Starts the engine in the host area. `onLeaveFullView` runs when the
    // full-view window's button is pressed; `onPlayComplete` when a file
    // played to its end; `onTick` at every position timer tick.
    void Init(std::function<void()> onLeaveFullView, std::function<void()> onPlayComplete,
              std::function<void()> onTick);
    // Stops the timer and the engine.
    void Shutdown();

    // Loads and plays a file; false (showing the stopped state) when it
    // cannot be played.
    bool Load(const QString& file);
    void Play();
    void Pause();
    void PlayPause();  // button 1040
    // Stops the video and hides the whole view.
    void Stop();
    // A scroll notification of the position or volume slider.
    void OnHScroll(int code, int pos, CMySliderControl* slider);

    // Shows the view in `view` (window coordinates). In full view the video
    // fills it and only the full-view window's button remains. Returns the
    // slot of the window's full-view button.
    QRect Arrange(const QRect& view, bool fullView);
    // Full view: shows the one-button window over `slot` (window coordinates).
    void ShowFullViewWindow(const QRect& slot);
    // Large text: the controls below the video grow to `target` pixels,
    // light on black, and a label beside the play button shows the time
    // played and the length in digits of `glyphPx` pixels. 0 gives the
    // normal view. Takes effect at the next Arrange.
    void SetLargeText(int glyphPx, int target);

    // The engine's X events to the window; true when one was consumed.
    bool WindowProc(const QByteArray& eventType, void* message, qintptr* result);

    PlayState State() const { return m_state; }
    // How the engine decodes and shows video here ("software+xshm",
    // "va+xvideo"); empty without X.
    QString VideoPath() const { return m_strVideoPath; }
    // Leaves VideoPath() in `stateFolder`'s file "video-path", where the
    // content sync reports it from.
    void RecordVideoPath(const QString& stateFolder) const;
    bool IsTimerRunning() const { return m_nTimer2 != 0; }
    QWidget* Host() const { return m_stcVideo; }
    CMySliderControl* Position() const { return m_sldPosition; }
    CMySliderControl* Volume() const { return m_sldVolume; }
    // "12:34 / 45:00": shown with the controls in large text only.
    QLabel* TimeLabel() const { return m_stcTime; }
    CSoundCard* SoundCard() const { return m_stcSoundCard; }
    CVideoFullScreen* FullScreenWindow() const { return m_dlgVideoFullScreen; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CVideoView)

    void OnTimer();
    void StartTimer();
    void KillTimer();
    void SetPlayButtonImages(bool pause);
    // After a file that cannot be played: play icon, position at the start,
    // a black video area instead of an old frame or a title card.
    void ShowStopped();
    void ShowTime();
    QRect ArrangeLarge(const QRect& view);

    QWidget* m_pWindow;
    platform::ui::CButtonST* m_btnPlay;
    QWidget* m_stcVideo = nullptr;  // owned by the window
    CMySliderControl* m_sldPosition = nullptr;  // 1041, whole seconds
    CMySliderControl* m_sldVolume = nullptr;  // 1042, -1000 .. 0
    CVideoFullScreen* m_dlgVideoFullScreen = nullptr;
    CSoundCard* m_stcSoundCard = nullptr;  // the title card of sound-only files
    QLabel* m_stcTime = nullptr;  // owned by the window
    int m_nLargePx = 0;  // large text's glyph size; 0 in the normal view
    int m_nLargeTarget = 0;
    QRect m_rcArranged;  // the view of the last large arrangement
    PlayState m_state = PlayState::Unplayable;
    int m_nTimer2 = 0;  // the position timer, 500 ms while a playable video is loaded
    quint32 m_atomKinemo = 0;  // the atom of the engine's ClientMessages
    QString m_strVideoPath;
    QSize m_szOwnerWindow;  // size at the last ConfigureNotify: size change or move
    std::function<void()> m_onPlayComplete;
    std::function<void()> m_onTick;
};

}  // namespace video
