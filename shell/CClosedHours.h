#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QTimer;

namespace shell {

class CDarkScreen;
class CFolivarDlg;

// Keeps the kiosk to the library's opening hours ([Hours] of set.ini).
// Outside them the screen is dark: the display is switched off where the X
// server can, and the kiosk's own black window covers everything in any
// case; the kiosk is back at its start with no video playing. A touch while
// closed shows the home page with a notice of the hours for 30 s, then the
// screen goes dark again. At opening time the screen wakes on the home page.
//
// Every decision is made afresh from the wall clock and the file, once a
// second, never from a timer's own count: a clock set forward or back, a
// suspend overnight or an edit of the hours takes effect within a second.
// An administration window (keypad, console, message) is never covered:
// the screen goes dark once it is closed.
class CClosedHours final : public QObject {
    Q_OBJECT
public:
    enum class Screen { Open, Dark, Notice };

    // How long the notice stays after a touch while closed.
    static constexpr int kNoticeSeconds = 30;

    explicit CClosedHours(CFolivarDlg& dlg);
    ~CClosedHours() override;

    // Starts the checks (once a second).
    void Start();
    // The wall clock, local time; tests set their own. Every later decision
    // reads it.
    void SetClock(std::function<QDateTime()> clock);
    // One decision now, as the timer makes it.
    void Check();

    Screen State() const { return m_state; }
    CDarkScreen* DarkScreen() const;
    QLabel* Notice() const;

private:
    Q_DISABLE_COPY_MOVE(CClosedHours)

    void GoDark();
    void OnTouch();
    void Wake();
    void PlaceNotice();
    void SetDisplayOn(bool on);

    CFolivarDlg& m_dlg;
    std::function<QDateTime()> m_fnClock;
    Screen m_state = Screen::Open;
    QDateTime m_tmNoticeSince;  // wall clock at the touch that showed the notice
    QPointer<CDarkScreen> m_dark;  // a window of its own, owned by the main window
    QPointer<QLabel> m_notice;  // over the view, owned by the main window
    QTimer* m_timer = nullptr;  // the once-a-second check, a child of this
};

}  // namespace shell
