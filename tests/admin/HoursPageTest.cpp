// The opening hours on the console's "其他信息" page: the week as set.ini
// holds it, and a day changed through its editor written back at once.
#include "AdminTestSupport.h"
#include "admin/AdminUi.h"
#include "admin/CHoursDayDlg.h"
#include "admin/CHoursTable.h"
#include "admin/CTabDlg.h"
#include "common/EventWait.h"
#include "common/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using admin::CHoursDayDlg;
using admin::CHoursTable;
using admin::CTabDlg;

namespace {

// The control of `editor` that a screen reader calls `name`.
template <typename T>
T* Named(QWidget* editor, const char* name)
{
    // The search covers all descendants but only widgets of type T, so a check box and a button
    // may share a name. The first match wins, and nullptr means none was found.
    for (T* w : editor->findChildren<T*>())
        if (w->accessibleName() == QString::fromUtf8(name))
            return w;
    return nullptr;
}

void Choose(QWidget* editor, const char* list, const char* time)
{
    // ASSERT leaves only this helper, not the calling test, which goes on with the list unchanged.
    auto* box = Named<QComboBox>(editor, list);
    ASSERT_NE(box, nullptr) << list;
    // findText returns -1 for a time that is not offered, and that index clears the selection.
    box->setCurrentIndex(box->findText(QString::fromUtf8(time)));
}

class HoursPageTest : public ::testing::Test {
protected:
    // The content root is set from m_dir, and set.ini is written before the console is built, so
    // the console finds this week when it loads.
    HoursPageTest() : m_root(m_dir.qpath())
    {
        // Thursday to Sunday are left out on purpose to test the default, and Wednesday's hour has
        // a single digit.
        m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n[Hours]\nMon=closed\nTue=09:00-20:00\nWed=9:10-17:00\n");
        m_console = std::make_unique<CTabDlg>();
        auto* tabs = m_console->findChild<QTabWidget*>();
        // The page is found by its caption, so the tabs may be reordered without breaking the
        // tests.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("其他信息"))
                tabs->setCurrentIndex(i);
        m_console->show();
        m_table = m_console->findChild<CHoursTable*>();
    }
    // Reads the disk on each call, so the checks see what was really saved and not what the
    // widgets hold.
    std::string setIni() const { return TempDir::read(m_dir / "Storage/set.ini"); }

    // Runs `answer` on the day editor once it is open, then waits for it to close.
    void EditDay(int weekday, const std::function<void(CHoursDayDlg*)>& answer)
    {
        // The click below does not return while the modal editor is open. The timer therefore has
        // to run inside the editor's event loop and answer from there, and the answer must close
        // the editor or the test hangs.
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* editor = qobject_cast<CHoursDayDlg*>(QApplication::activeModalWidget());
            if (!editor || answered)
                return;
            // Set before the answer runs, because a message box opened by the answer runs events
            // too and the timer could fire again.
            answered = true;
            answer(editor);
        });
        poll.start(10);
        QTest::mouseClick(m_table->DayButton(weekday), Qt::LeftButton);
        EXPECT_TRUE(answered);
    }

    // Members are destroyed in reverse order, so the console goes before the content root and the
    // folder. m_table is a child of the console and is not deleted here.
    TempDir m_dir;
    ContentRootScope m_root;
    std::unique_ptr<CTabDlg> m_console;
    CHoursTable* m_table = nullptr;
};

TEST_F(HoursPageTest, ShowsTheWeekFromSetIni)
{
    ASSERT_NE(m_table, nullptr);
    EXPECT_TRUE(m_table->isVisible());
    // Days count from 1 and the array from 0. The file's "9:10-17:00" is shown as "09:10–17:00",
    // with a leading zero and a longer dash.
    const char* expected[7] = {"周一\n闭馆",        "周二\n09:00–20:00", "周三\n09:10–17:00", "周四\n00:00–24:00",
                               "周五\n00:00–24:00", "周六\n00:00–24:00", "周日\n00:00–24:00"};
    for (int d = 1; d <= 7; ++d) {
        EXPECT_EQ(m_table->DayButton(d)->text().toStdString(), expected[d - 1]);
        EXPECT_GE(m_table->DayButton(d)->height(), admin::kMinTouchPx) << "a fingertip high";
        // The button's position is relative to its parent, so it is mapped to the console before
        // the two rectangles are compared.
        const QRect inPage(m_table->DayButton(d)->mapTo(m_console.get(), QPoint(0, 0)), m_table->DayButton(d)->size());
        EXPECT_TRUE(m_console->rect().contains(inPage)) << "inside the console";
    }
    // The picture is saved only when the variable names a folder; otherwise this step is skipped.
    const QString shots = qEnvironmentVariable("FOLIVAR_SHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(m_console->grab().save(shots + QStringLiteral("/hours-page.png")));
    }
}

TEST_F(HoursPageTest, TheEditorWritesTheDayAtOnce)
{
    // Wednesday's hand-typed 09:10 is offered as it is; the new hours are
    // chosen from the lists.
    EditDay(3, [](CHoursDayDlg* editor) {
        EXPECT_EQ(Named<QComboBox>(editor, "开馆时间")->currentText(), QStringLiteral("09:10"));
        Choose(editor, "开馆时间", "10:00");
        Choose(editor, "闭馆时间", "18:30");
        QTest::mouseClick(Named<QPushButton>(editor, "确定"), Qt::LeftButton);
    });
    // The line end in the search text makes sure nothing follows the new hours on that line.
    EXPECT_NE(setIni().find("Wed=10:00-18:30\n"), std::string::npos) << setIni();
    EXPECT_EQ(m_table->DayButton(3)->text(), QStringLiteral("周三\n10:00–18:30"));

    // Closed on Thursdays from now on; Friday's editor cancelled changes nothing.
    EditDay(4, [](CHoursDayDlg* editor) {
        Named<QCheckBox>(editor, "闭馆")->setChecked(true);
        Named<QPushButton>(editor, "确定")->click();
    });
    EditDay(5, [](CHoursDayDlg* editor) { Named<QPushButton>(editor, "取消")->click(); });
    EXPECT_NE(setIni().find("Thu=closed\n"), std::string::npos) << setIni();
    // Friday had no entry before, and cancelling must not write the default either.
    EXPECT_EQ(setIni().find("Fri="), std::string::npos) << setIni();
    EXPECT_EQ(m_table->DayButton(4)->text(), QStringLiteral("周四\n闭馆"));
}

TEST_F(HoursPageTest, ClosingBeforeOpeningIsRefused)
{
    MessageBoxWatcher boxes;
    EditDay(2, [](CHoursDayDlg* editor) {
        Choose(editor, "开馆时间", "18:00");
        Choose(editor, "闭馆时间", "08:00");
        Named<QPushButton>(editor, "确定")->click();  // refused: the editor stays
        // After the refusal the editor must stay open for another try; cancelling then ends
        // EditDay's wait.
        EXPECT_TRUE(editor->isVisible());
        Named<QPushButton>(editor, "取消")->click();
    });
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("闭馆时间应晚于开馆时间")});
    // Tuesday's old line must be unchanged, so the check comes before the write.
    EXPECT_NE(setIni().find("Tue=09:00-20:00\n"), std::string::npos) << setIni();
}

}  // namespace
