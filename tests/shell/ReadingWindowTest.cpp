// The real main window counts what its viewers show: articles and a
// newspaper tapped in the tree, each with the seconds it stayed, the home
// page not at all; the file read back with SQL.
#include "common/MainWindowFixture.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "reading/ReadingDatabase.h"
#include "reading/ReadingRecorder.h"
#include "shell/CFolivarDlg.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using shell::CFolivarDlg;

namespace {

class ReadingWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
        m_dir.write("Storage/Article/a.pdf", "%PDF-1.4\n");
        m_dir.write("Storage/Article/b.pdf", "%PDF-1.4\n");
        OpenWindow();
        ShowAt(1920, 1080);
        m_dlg->Reading().SetClocks([this] { return m_wall; }, [this] { return m_ms; });
    }
    void Advance(int seconds)
    {
        m_wall = m_wall.addSecs(seconds);
        m_ms += seconds * 1000LL;
    }
    // A tap on the tree row showing `text`, as OnTreeClick gets it.
    void TapRow(const QString& text)
    {
        const QList<QTreeWidgetItem*> found = m_dlg->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        m_dlg->Tree()->scrollToItem(found.first());
        m_dlg->OnTreeClick(m_dlg->Tree()->visualItemRect(found.first()).center());
        ASSERT_TRUE(WaitForLoaders());
        QCoreApplication::processEvents();  // reports from the loader threads
    }
    QStringList Stored()
    {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(reading::DatabaseFile(m_dir.qpath()));
            EXPECT_TRUE(db.open());
            QSqlQuery q(QStringLiteral("SELECT day, category, item, openings, seconds FROM reading"), db);
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString())
                            .arg(q.value(3).toLongLong())
                            .arg(q.value(4).toLongLong());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return rows;
    }

    QDateTime m_wall = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    long long m_ms = 5'000'000;
};

TEST_F(ReadingWindowTest, CountsWhatTheViewersShowed)
{
    m_dlg->OnArticle();  // opens the first article by itself
    ASSERT_TRUE(WaitForLoaders());
    QCoreApplication::processEvents();
    Advance(30);
    TapRow(QStringLiteral("b.pdf"));
    Advance(12);
    m_dlg->OnPaper();  // the home page: b.pdf ends here
    Advance(100);
    TapRow(catalogue::kHomeCaption);  // the home page again: not counted
    Advance(100);
    TapRow(QStringLiteral("Daily"));
    Advance(5);
    m_dlg->ReturnToStart();
    Advance(600);

    m_dlg->Reading().Flush();
    ASSERT_TRUE(m_dlg->Reading().WaitWritten(10000));
    QStringList rows = Stored();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("2026-03-02 article a.pdf 1 30"),
                                 QStringLiteral("2026-03-02 article b.pdf 1 12"),
                                 QStringLiteral("2026-03-02 paper Daily 1 5")}));
}

}  // namespace
