// The console's "使用统计" page on a 1920 x 1080 screen: the last 30 days
// read from the kiosk's statistics file (most-read items per category,
// each day's total), and the CSV export into a chosen folder.
#include "AdminTestSupport.h"
#include "admin/AdminUi.h"
#include "admin/CReadingPage.h"
#include "admin/CTabDlg.h"
#include "common/EventWait.h"
#include "common/TempDir.h"
#include "reading/ReadingDatabase.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using admin::CReadingPage;
using admin::CTabDlg;

using eventwait::Until;
using namespace reading;

namespace {

// Searches by exact geometry, not by position in the list, so the order of the configured screens
// does not matter. Returns null when no screen is 1920 x 1080.
QScreen* FullHd()
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().size() == QSize(1920, 1080))
            return s;
    return nullptr;
}

// One entry per row, in row order. A cell without an item becomes an empty string, so the list
// keeps its length and a missing cell shows up as a mismatch in the comparison.
QStringList Column(QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return out;
}

// The constructor fills the statistics file before a page exists. OpenPage() then builds the
// console on it and returns the page once it has reported loaded, so a test can read the tables
// straight away.
class ReadingPageTest : public ::testing::Test {
protected:
    ReadingPageTest() : m_root(m_dir.qpath())
    {
        m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n");
        // The records are dated relative to today because the page counts back from today: 29 days
        // ago is the oldest day still inside the range, 30 days ago the first one outside.
        const QDate today = QDate::currentDate();
        CReadingDatabase db(DatabaseFile(m_dir.qpath()), CReadingDatabase::Mode::ReadWrite);
        EXPECT_TRUE(db.Open());
        // 人民日报 has two days, so its item row must add up: 5 + 4 = 9 opens and 900 + 600 = 1500
        // seconds, shown as 25:00.
        EXPECT_TRUE(db.Add({
            {today, kPaper, QStringLiteral("人民日报"), 5, 900},
            {today.addDays(-1), kPaper, QStringLiteral("人民日报"), 4, 600},
            {today, kPaper, QStringLiteral("光明日报"), 6, 300},
            {today, kVideo, QStringLiteral("讲座/第一讲.mp4"), 2, 1800},
            {today.addDays(-29), kArticle, QStringLiteral("A/x.pdf"), 1, 61},
            {today.addDays(-30), kArticle, QStringLiteral("older.pdf"), 50, 5000},  // outside the 30 days
        }));
    }

    // The console on the full HD screen, on the statistics page, once read.
    CReadingPage* OpenPage()
    {
        QScreen* screen = FullHd();
        EXPECT_NE(screen, nullptr) << "the offscreen configuration did not load";
        m_main = std::make_unique<QWidget>();
        m_main->setScreen(screen);
        m_main->setGeometry(screen->geometry());
        m_main->show();
        m_console = std::make_unique<CTabDlg>(m_main.get());
        auto* page = m_console->findChild<CReadingPage*>();
        // Attached before the tab is selected and the console shown, so that a loaded signal from
        // either step is counted.
        QSignalSpy loaded(page, &CReadingPage::loaded);
        auto* tabs = m_console->findChild<QTabWidget*>();
        tabs->setCurrentWidget(page);
        m_console->show();
        m_console->move(screen->geometry().center() - m_console->rect().center());
        EXPECT_TRUE(Until([&] { return loaded.count() > 0; }, 10000));
        return page;
    }

    // Declared before m_root, which is built from its path. Members are destroyed in reverse, so
    // the folder also outlives the scope that points at it.
    TempDir m_dir;
    ContentRootScope m_root;
    std::unique_ptr<QWidget> m_main;
    // A child of m_main, so it must stay declared after it: the console is destroyed first and
    // leaves its parent. The other way round, the parent would delete it and the pointer would
    // delete it again.
    std::unique_ptr<CTabDlg> m_console;
};

TEST_F(ReadingPageTest, ShowsTheLastThirtyDays)
{
    CReadingPage* page = OpenPage();
    ASSERT_NE(page, nullptr);
    QTableWidget *items = nullptr, *days = nullptr;
    // The conditional picks which pointer to assign: the table named 最常阅读 goes to items, another
    // one to days.
    for (auto* t : page->findChildren<QTableWidget*>())
        (t->accessibleName() == QStringLiteral("最常阅读") ? items : days) = t;
    ASSERT_TRUE(items && days);

    // Per category, most opened first; the article outside the range is not there.
    EXPECT_EQ(Column(items, 0), (QStringList{QStringLiteral("报纸"), QStringLiteral("报纸"), QStringLiteral("文章"),
                                             QStringLiteral("视频")}));
    // The category decides first and the opens second: 文章 with 1 open stands before 视频 with 2,
    // while inside 报纸 the 9 opens come before the 6.
    EXPECT_EQ(Column(items, 1), (QStringList{QStringLiteral("人民日报"), QStringLiteral("光明日报"),
                                             QStringLiteral("A/x.pdf"), QStringLiteral("讲座/第一讲.mp4")}));
    EXPECT_EQ(Column(items, 2),
              (QStringList{QStringLiteral("9"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2")}));
    // Minutes and two-digit seconds: the 61 seconds of A/x.pdf become 1:01.
    EXPECT_EQ(Column(items, 3), (QStringList{QStringLiteral("25:00"), QStringLiteral("5:00"), QStringLiteral("1:01"),
                                             QStringLiteral("30:00")}));

    // All 30 days, newest first, zeros where nothing was read.
    ASSERT_EQ(days->rowCount(), 30);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(days->item(0, 0)->text(), today.toString(QStringLiteral("M月d日")));
    // Today over all categories: 5 + 6 + 2 = 13 opens, and 900 + 300 + 1800 = 3000 seconds, which
    // is 50:00.
    EXPECT_EQ(days->item(0, 1)->text(), QStringLiteral("13"));
    EXPECT_EQ(days->item(0, 2)->text(), QStringLiteral("50:00"));
    EXPECT_EQ(days->item(1, 1)->text(), QStringLiteral("4"));
    EXPECT_EQ(days->item(2, 1)->text(), QStringLiteral("0"));
    EXPECT_EQ(days->item(29, 0)->text(), today.addDays(-29).toString(QStringLiteral("M月d日")));
    EXPECT_EQ(days->item(29, 1)->text(), QStringLiteral("1"));

    // What staff see, for a look by a person.
    QCoreApplication::processEvents();
    QImage shot(1920, 1080, QImage::Format_RGB32);
    shot.fill(QColor(0x1F, 0x2A, 0x2C));
    {
        // The block ends the painter before the image is saved.
        QPainter p(&shot);
        // The window's position is in desktop coordinates. Taking off the screen's corner gives
        // the position inside the image, wherever the screen lies on the desktop.
        const QPoint at = m_console->geometry().topLeft() - FullHd()->geometry().topLeft();
        p.drawPixmap(at, m_console->grab());
    }
    const QString shots = qEnvironmentVariable("FOLIVAR_SHOT_DIR");
    // Without the variable no picture is written and the test goes on.
    if (!shots.isEmpty()) {
        EXPECT_TRUE(shot.save(shots + QStringLiteral("/reading-page-1920x1080.png")));
    }
    const QRect inScreen(page->mapTo(m_console.get(), QPoint(0, 0)), page->size());
    EXPECT_TRUE(m_console->rect().contains(inScreen));
    EXPECT_GE(days->height(), 300) << "room for more than a handful of days";
}

TEST_F(ReadingPageTest, ExportsTheDaysAsCsvIntoTheChosenFolder)
{
    CReadingPage* page = OpenPage();
    ASSERT_NE(page, nullptr);
    TempDir stick;
    QString asked;
    // Takes the place of the folder dialog: it records the title it was asked with and answers
    // with the temporary folder.
    page->SetFolderPicker([&](QWidget*, const QString& title) {
        asked = title;
        return stick.qpath();
    });
    MessageBoxWatcher boxes;
    QSignalSpy exported(page, &CReadingPage::exported);
    QPushButton* button = nullptr;
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("导出CSV"))
            button = b;
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->height(), admin::kMinTouchPx);
    QTest::mouseClick(button, Qt::LeftButton);
    // Waits for both the signal and the message box, so their order does not matter.
    ASSERT_TRUE(Until([&] { return exported.count() > 0 && !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(asked, QStringLiteral("选择导出目录"));
    const QString file = exported.at(0).at(0).toString();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(file, stick.qpath()
                        + QStringLiteral("/folivar-reading-%1-%2.csv")
                              .arg(today.addDays(-29).toString(Qt::ISODate), today.toString(Qt::ISODate)));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("导出完成：") + file.section(u'/', -1)});
    const std::string csv = TempDir::read(file.toStdString());
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
    // Chinese text.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // The file keeps single days and plain seconds: 5 and 900 for today, not the 9 and 25:00 of
    // the item table.
    EXPECT_NE(csv.find(today.toString(Qt::ISODate).toStdString() + ",报纸,人民日报,5,900\r\n"), std::string::npos);
    EXPECT_EQ(csv.find("older.pdf"), std::string::npos) << "only the 30 days shown";

    // A folder that cannot be written says so.
    page->SetFolderPicker([](QWidget*, const QString&) { return QStringLiteral("/proc/no-such-folder"); });
    QTest::mouseClick(button, Qt::LeftButton);
    // The first export already left one signal and one text, hence more than one. A failed export
    // emits the signal too.
    ASSERT_TRUE(Until([&] { return exported.count() > 1 && boxes.texts.size() > 1; }, 10000));
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("导出失败"));
}

}  // namespace
