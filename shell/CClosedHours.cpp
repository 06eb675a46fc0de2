/*
 * Runs a cycle of three states, Open, Dark and Notice, over the main window. Check compares the
 * clock and the hours it has just read with m_state, then calls GoDark or Wake. A press on the
 * dark window comes in through OnTouch, the one way into Notice. GoDark, OnTouch and Wake set the
 * widgets and the display first and m_state last.
 */
#include "shell/CClosedHours.h"

#include "hours/OpeningHours.h"
#include "library/Catalogue.h"
#include "platform/ui/SkinColours.h"
#include "platform/x11/Dpms.h"
#include "shell/CDarkScreen.h"
#include "shell/CFolivarDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace shell {

Q_LOGGING_CATEGORY(lcClosed, "folivar.hours", QtInfoMsg)

namespace {

constexpr int kCheckMs = 1000;

bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

// Both widgets start hidden, to match the initial state Open. They are children of the dialog, so
// the destructor has nothing to delete.
CClosedHours::CClosedHours(CFolivarDlg& dlg)
    : QObject(&dlg), m_dlg(dlg), m_fnClock([] { return QDateTime::currentDateTime(); })
{
    m_dark = new CDarkScreen(&dlg, [this] { OnTouch(); });
    m_dark->hide();

    m_notice = new QLabel(&dlg);
    m_notice->setObjectName(QStringLiteral("closedNotice"));
    m_notice->setAccessibleName(QStringLiteral("闭馆提示"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    // Calm: the console's deep teal, large light text, no alarm colours.
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2;"
                                           " border: 3px solid %3; border-radius: 18px; padding: 28px;"
                                           " font-family: 'Noto Sans CJK SC'; font-size: 34px; }")
                                .arg(platform::ui::Css(platform::ui::Skin().teal, 235),
                                     platform::ui::Css(platform::ui::Skin().paper),
                                     platform::ui::Css(platform::ui::Skin().brass)));
    m_notice->hide();
}

CClosedHours::~CClosedHours() = default;

CDarkScreen* CClosedHours::DarkScreen() const
{
    return m_dark;
}

QLabel* CClosedHours::Notice() const
{
    return m_notice;
}

// A second call adds no second timer. The direct Check darkens a kiosk started outside the hours
// at once, not a second later.
void CClosedHours::Start()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &CClosedHours::Check);
        m_timer->start(kCheckMs);
    }
    Check();
}

void CClosedHours::SetClock(std::function<QDateTime()> clock)
{
    m_fnClock = std::move(clock);
}

void CClosedHours::Check()
{
    const QDateTime now = m_fnClock();
    const hours::COpeningHours hours = hours::COpeningHours::Read(catalogue::SetIni());
    if (hours.IsOpen(now)) {
        // Waking on each check would send a visitor back to the start every second, so it happens
        // only on a change of state.
        if (m_state != Screen::Open)
            Wake();
        return;
    }
    // Staff at the keypad or the console, or a question on the screen,
    // finish first.
    QWidget* modal = QApplication::activeModalWidget();
    // The main dialog runs through exec() and is modal itself; counted as busy, it would keep the
    // screen from going dark.
    const bool busy = modal && modal != &m_dlg;
    switch (m_state) {
    case Screen::Open:
        if (!busy)
            GoDark();
        break;
    case Screen::Notice: {
        // A clock set back behind the touch ends the notice too.
        const qint64 shown = m_tmNoticeSince.secsTo(now);
        // After a touch at 22:00:00, the check at 22:00:29 gets 29 and renews the text, so edited
        // hours show; at 22:00:30 the screen goes dark. An open modal window keeps the notice up
        // longer.
        if (!busy && (shown >= kNoticeSeconds || shown < 0))
            GoDark();
        else
            m_notice->setText(hours.NoticeText());
        break;
    }
    case Screen::Dark:
        // Nothing stands above the dark screen: a window that rose over it
        // (a title card, a launched program) goes under again.
        if (m_dark->isVisible())
            m_dark->raise();
        break;
    }
}

void CClosedHours::GoDark()
{
    qCInfo(lcClosed) << "closed: the screen goes dark";
    m_notice->hide();
    m_dlg.ReturnToStart();
    m_dlg.StopVideo();
    const QScreen* screen = m_dlg.screen() ? m_dlg.screen() : QGuiApplication::primaryScreen();
    m_dark->Cover(screen ? screen->geometry() : m_dlg.geometry());
    // The black window is already up here, so it stands ready for a touch once the display is off.
    SetDisplayOn(false);
    m_state = Screen::Dark;
}

void CClosedHours::OnTouch()
{
    // Presses count only in Dark, so a late one can't restart the notice's time.
    if (m_state != Screen::Dark)
        return;
    qCInfo(lcClosed) << "closed: a touch shows the opening hours";
    m_dark->hide();
    SetDisplayOn(true);
    m_dlg.ReturnToStart();
    m_tmNoticeSince = m_fnClock();
    m_notice->setText(hours::COpeningHours::Read(catalogue::SetIni()).NoticeText());
    // The text must be set before this, because the height is worked out from it.
    PlaceNotice();
    m_notice->show();
    m_notice->raise();
    m_state = Screen::Notice;
}

void CClosedHours::Wake()
{
    qCInfo(lcClosed) << "open: the screen wakes on the home page";
    m_dark->hide();
    m_notice->hide();
    SetDisplayOn(true);
    m_dlg.ReturnToStart();
    m_state = Screen::Open;
}

void CClosedHours::PlaceNotice()
{
    const QRect view = m_dlg.ViewRect().isValid() ? m_dlg.ViewRect() : m_dlg.rect();
    // Four fifths of the view: 1200 gives 960, while 1920 would give 1536 and is held to 1100.
    const int width = std::min(view.width() * 4 / 5, 1100);
    m_notice->setFixedWidth(width);
    const int height = m_notice->heightForWidth(width);
    m_notice->setFixedHeight(height > 0 ? height : 200);
    // Centres the notice a third of the way down: top 100, view height 900 and notice height 200
    // give y = 300. The height must be fixed first, as it is read back here.
    m_notice->move(view.center().x() - width / 2, view.top() + view.height() / 3 - m_notice->height() / 2);
}

void CClosedHours::SetDisplayOn(bool on)
{
    // Xvfb and displays without power management keep the black window alone.
    if (OnX11())
        platform::x11::SetDisplayPower(on);
}

}  // namespace shell
