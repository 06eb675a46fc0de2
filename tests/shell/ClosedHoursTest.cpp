// The real main window kept to the library's opening hours, with a clock
// the test sets: the screen goes dark at closing time, a touch shows the
// hours for 30 s, the screen wakes at opening time, and a clock set
// forward or back is followed at the next check.
#include "common/MainWindowFixture.h"
#include "library/Catalogue.h"
#include "shell/CClosedHours.h"
#include "shell/CDarkScreen.h"
#include "shell/CFolivarDlg.h"
#include "video/CVideoView.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

using shell::CClosedHours;
using shell::CDarkScreen;
using shell::CFolivarDlg;

using video::PlayState;

namespace {

using Screen = CClosedHours::Screen;

// 2026-03-02 is a Monday.
QDateTime At(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 1 + day), QTime(hour, minute, second));
}

class ClosedHoursTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
        m_dir.write("Storage/Article/A/x.pdf", "%PDF-1.4\n");
        OpenWindow();
        ShowAt(1920, 1080);
        hours().SetClock([this] { return m_now; });
        // Written once the fake clock runs, so the real time of day never counts.
        m_dir.write("Storage/set.ini",
                    "[Hours]\nMon=closed\nTue=09:00-20:00\nWed=09:00-20:00\nThu=09:00-20:00\nFri=09:00-20:00\n"
                    "Sat=10:00-17:00\nSun=closed\n");
    }
    CClosedHours& hours() { return m_dlg->ClosedHours(); }
    void CheckAt(const QDateTime& now)
    {
        m_now = now;
        hours().Check();
        QCoreApplication::processEvents();
    }
    bool Dark() const
    {
        CDarkScreen* dark = m_dlg->ClosedHours().DarkScreen();
        const QScreen* screen = QGuiApplication::primaryScreen();
        return dark->isVisible() && dark->geometry() == screen->geometry();
    }
    bool NoticeShown() const { return m_dlg->ClosedHours().Notice()->isVisible(); }

    QDateTime m_now = At(2, 12, 0);
};

TEST_F(ClosedHoursTest, ClosingTouchAndOpening)
{
    CheckAt(At(2, 19, 59));
    ASSERT_EQ(hours().State(), Screen::Open);
    EXPECT_FALSE(Dark());
    m_dlg->OnArticle();
    ASSERT_EQ(m_dlg->Category(), CAT_ARTICLE);

    CheckAt(At(2, 20, 0));
    EXPECT_EQ(hours().State(), Screen::Dark);
    EXPECT_TRUE(Dark()) << "a black window over the whole screen";
    EXPECT_EQ(m_dlg->Category(), CAT_PAPER) << "back at the home page";
    EXPECT_NE(m_dlg->Video().State(), PlayState::Playing);
    EXPECT_FALSE(NoticeShown());

    // A visitor touches the dark screen: the home page with the hours.
    m_dlg->OnArticle();
    QTest::mouseClick(hours().DarkScreen(), Qt::LeftButton, {}, QPoint(300, 300));
    QCoreApplication::processEvents();
    EXPECT_EQ(hours().State(), Screen::Notice);
    EXPECT_FALSE(hours().DarkScreen()->isVisible());
    EXPECT_EQ(m_dlg->Category(), CAT_PAPER);
    ASSERT_TRUE(NoticeShown());
    EXPECT_EQ(hours().Notice()->text().toStdString(), "本馆已闭馆，开放时间：周二至周五 09:00–20:00；周六 10:00–17:00");
    const QRect notice(hours().Notice()->mapTo(m_dlg.get(), QPoint(0, 0)), hours().Notice()->size());
    EXPECT_TRUE(m_dlg->ViewRect().contains(notice)) << "over the home page";

    CheckAt(At(2, 20, 0, 29));
    EXPECT_EQ(hours().State(), Screen::Notice) << "the notice stays its 30 s";
    CheckAt(At(2, 20, 0, 30));
    EXPECT_EQ(hours().State(), Screen::Dark);
    EXPECT_TRUE(Dark());
    EXPECT_FALSE(NoticeShown());

    // Overnight nothing changes; at nine the screen wakes on the home page.
    CheckAt(At(3, 8, 59, 59));
    EXPECT_TRUE(Dark());
    CheckAt(At(3, 9, 0));
    EXPECT_EQ(hours().State(), Screen::Open);
    EXPECT_FALSE(hours().DarkScreen()->isVisible());
    EXPECT_FALSE(NoticeShown());
    EXPECT_EQ(m_dlg->Category(), CAT_PAPER);
}

TEST_F(ClosedHoursTest, FollowsTheWallClockWhereverItJumps)
{
    // Each step is one check after the clock was set (a suspend, an NTP
    // correction, someone setting the date): the state follows the new time.
    const struct {
        QDateTime at;
        Screen state;
    } steps[] = {
        {At(2, 12, 0), Screen::Open},  {At(1, 12, 0), Screen::Dark},  // back a day, to a closed Monday
        {At(3, 12, 0), Screen::Open},  // forward two days
        {At(3, 23, 30), Screen::Dark},  // forward into the night
        {At(3, 10, 0), Screen::Open},  // back into the day
        {At(7, 10, 0), Screen::Dark},  // Sunday: closed all day
        {At(6, 16, 59), Screen::Open},  // Saturday's shorter day
        {At(6, 17, 0), Screen::Dark},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.toString(Qt::ISODate).toStdString());
        CheckAt(step.at);
        EXPECT_EQ(hours().State(), step.state);
        EXPECT_EQ(Dark(), step.state == Screen::Dark);
    }

    // The notice ends with a clock set back: into the opening hours the
    // kiosk wakes, behind the touch (still closed) it goes dark again.
    QTest::mouseClick(hours().DarkScreen(), Qt::LeftButton);
    ASSERT_EQ(hours().State(), Screen::Notice);
    CheckAt(At(6, 16, 0));
    EXPECT_EQ(hours().State(), Screen::Open);
    CheckAt(At(6, 18, 0));
    QTest::mouseClick(hours().DarkScreen(), Qt::LeftButton);
    ASSERT_EQ(hours().State(), Screen::Notice);
    CheckAt(At(6, 17, 30));
    EXPECT_EQ(hours().State(), Screen::Dark);
}

TEST_F(ClosedHoursTest, WithoutHoursTheKioskNeverDarkens)
{
    m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n");
    for (const QDateTime& at : {At(1, 3, 0), At(7, 23, 59), At(2, 12, 0)}) {
        CheckAt(at);
        EXPECT_EQ(hours().State(), Screen::Open);
        EXPECT_FALSE(Dark());
    }
}

TEST_F(ClosedHoursTest, AnOpenQuestionIsNotCovered)
{
    CheckAt(At(2, 19, 0));
    // A message box stands for the keypad or the console: staff finish first.
    QMessageBox* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Folivar"), QStringLiteral("上传完成"),
                                       QMessageBox::Ok, m_dlg.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    bool sawItOpen = false;
    QTimer::singleShot(0, box, [&] {
        CheckAt(At(2, 21, 0));
        sawItOpen = hours().State() == Screen::Open && !Dark();
        box->accept();
    });
    box->exec();
    EXPECT_TRUE(sawItOpen);
    CheckAt(At(2, 21, 0, 1));
    EXPECT_EQ(hours().State(), Screen::Dark) << "dark once the question is answered";
}

}  // namespace
