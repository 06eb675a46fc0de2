// Reading statistics as stored: counts and seconds per day from driven
// openings, read back with SQL; what the file may hold (nothing finer
// than a day, no order); a damaged file set aside; the CSV export read back.
#include "common/TempDir.h"
#include "reading/ReadingCsv.h"
#include "reading/ReadingDatabase.h"
#include "reading/ReadingRecorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace reading;

namespace {

// A wall clock and a monotonic clock that move only when told.
struct FakeClock {
    QDateTime wall = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    // The starting value is arbitrary: the expected seconds below come from differences between
    // two readings, while the expected days come from the wall clock.
    long long ms = 1'000'000;
    // Moves both clocks by the same amount, as ordinary time does. A test that needs someone to
    // reset the wall clock changes wall and ms separately instead.
    void Advance(int seconds)
    {
        wall = wall.addSecs(seconds);
        ms += seconds * 1000LL;
    }
};

// The rows of the file, read with SQL, as "day|category|item" -> {openings, seconds}.
std::map<std::string, std::pair<long long, long long>> Stored(const QString& file)
{
    std::map<std::string, std::pair<long long, long long>> rows;
    {
        // The handle and the query live in this inner block so that both are gone before
        // removeDatabase, which Qt requires; otherwise it warns that the connection is still in
        // use. The name is free again afterwards, so a test can call this more than once.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT day, category, item, openings, seconds FROM reading")))
            << q.lastError().text().toStdString();
        // The map sorts by key, so comparisons don't depend on the order the rows come back in. A
        // repeated key would replace the earlier row, not add to it.
        while (q.next())
            rows[(q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString()).toStdString()] =
                {q.value(3).toLongLong(), q.value(4).toLongLong()};
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

class ReadingTest : public ::testing::Test {
protected:
    QString File() const { return DatabaseFile(m_dir.qpath()); }
    std::unique_ptr<CReadingRecorder> Recorder()
    {
        auto recorder = std::make_unique<CReadingRecorder>(File());
        // The lambdas read m_clock at the time of each call, so a test steers a running recorder
        // by changing the fixture's clock. They capture this, so the recorder must be destroyed
        // before the fixture, as the local scopes in the tests ensure.
        recorder->SetClocks([this] { return m_clock.wall; }, [this] { return m_clock.ms; });
        return recorder;
    }
    TempDir m_dir;
    FakeClock m_clock;
};

TEST_F(ReadingTest, CountsOpeningsAndSecondsPerDay)
{
    {
        auto recorder = Recorder();
        // The video runs 40 s, then the article 20 s and, after the repeated tap, 10 s more: one
        // opening, 30 s. The second video opening adds 5 s: two openings, 45 s. Opening another
        // item ends the one before, so only the last needs Close.
        recorder->Open(kVideo, QStringLiteral("讲座/第一讲.mp4"));
        m_clock.Advance(40);
        recorder->Open(kArticle, QStringLiteral("A/x.pdf"));
        m_clock.Advance(20);
        recorder->Open(kArticle, QStringLiteral("A/x.pdf"));  // a tap on the open item: no new opening
        m_clock.Advance(10);
        recorder->Open(kVideo, QStringLiteral("讲座/第一讲.mp4"));
        m_clock.Advance(5);
        recorder->Close();
        m_clock.Advance(300);  // the home page: nothing counts
        recorder->Flush();
        // Stored reads through a connection of its own, so the rows must have reached the file
        // first.
        ASSERT_TRUE(recorder->WaitWritten(10000));
        EXPECT_EQ(Stored(File()), (std::map<std::string, std::pair<long long, long long>>{
                                      {"2026-03-02|video|讲座/第一讲.mp4", {2, 45}},
                                      {"2026-03-02|article|A/x.pdf", {1, 30}},
                                  }));

        // Open over midnight: the opening on its day, the seconds shared out.
        m_clock.wall = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 30));
        // Runs from 23:59:30 to 00:01:00: 30 s fall on 2 March together with the opening, and 60 s
        // on 3 March with no opening.
        recorder->Open(kPicture, QStringLiteral("春天"));
        m_clock.Advance(90);
        // A clock set forward an hour, a second later: one second, on the new day.
        recorder->Open(kFlash, QStringLiteral("story.swf"));
        // The two clocks part here: the wall clock jumps an hour while the monotonic one moves
        // 1000 ms. The expected single second shows that the duration comes from the monotonic
        // clock.
        m_clock.wall = m_clock.wall.addSecs(3600);
        m_clock.ms += 1000;
        recorder->Close();
        // Set back before the opening: still no negative seconds.
        recorder->Open(kPaper, QStringLiteral("Daily"));
        // The paper is opened on 3 March at 01:01:00, and this puts the wall clock back to
        // 23:01:00 on 2 March. The opening stays on the 3rd, while the 2 s land on the 2nd, the
        // day the wall clock shows at the close. That gives two rows, {1, 0} and {0, 2}.
        m_clock.wall = m_clock.wall.addSecs(-7200);
        m_clock.ms += 2000;
        // The rest goes with the recorder: closed and written on its way out.
    }
    // The whole file is compared, so the rows from the first flush must also have come through the
    // later writes unchanged.
    EXPECT_EQ(Stored(File()), (std::map<std::string, std::pair<long long, long long>>{
                                  {"2026-03-02|video|讲座/第一讲.mp4", {2, 45}},
                                  {"2026-03-02|article|A/x.pdf", {1, 30}},
                                  {"2026-03-02|picture|春天", {1, 30}},
                                  {"2026-03-03|picture|春天", {0, 60}},
                                  {"2026-03-03|flash|story.swf", {1, 1}},
                                  {"2026-03-02|paper|Daily", {0, 2}},
                                  {"2026-03-03|paper|Daily", {1, 0}},
                              }));
}

TEST_F(ReadingTest, TheFileHoldsNothingFinerThanADayAndNoOrder)
{
    {
        auto recorder = Recorder();
        // Opened in an order that differs from the alphabetical one, so that the check on stored
        // order at the end can tell the two apart.
        for (const char* item : {"c.pdf", "a.pdf", "b.pdf"}) {
            recorder->Open(kArticle, QString::fromUtf8(item));
            m_clock.Advance(7);
        }
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
    db.setDatabaseName(File());
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        // An ordinary table with a primary key on text columns would also list an automatic index
        // here.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT type, name FROM sqlite_master")));
        QStringList objects;
        while (q.next())
            objects << q.value(0).toString() + u' ' + q.value(1).toString();
        // The primary key is the table itself (no rowid): no second index.
        EXPECT_EQ(objects, QStringList{QStringLiteral("table reading")});

        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(reading)")));
        QStringList columns;
        while (q.next())
            columns << q.value(1).toString() + u':' + q.value(2).toString();
        EXPECT_EQ(columns,
                  (QStringList{QStringLiteral("day:TEXT"), QStringLiteral("category:TEXT"), QStringLiteral("item:TEXT"),
                               QStringLiteral("openings:INTEGER"), QStringLiteral("seconds:INTEGER")}));

        EXPECT_FALSE(q.exec(QStringLiteral("SELECT rowid FROM reading"))) << "no insertion order to read back";

        ASSERT_TRUE(q.exec(QStringLiteral("SELECT DISTINCT day FROM reading")));
        while (q.next())
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(q.value(0).toString()).hasMatch());

        // WAL mode is recorded in the database file itself, so this new connection sees what the
        // recorder's connection had set.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));

        // Stored in key order, whatever the order of opening.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT item FROM reading")));
        QStringList items;
        while (q.next())
            items << q.value(0).toString();
        EXPECT_EQ(items, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("c.pdf")}));
    }
    // The query went with its block; this drops the last handle to the connection, so that it can
    // be removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
}

TEST_F(ReadingTest, ADamagedFileIsSetAsideAndANewOneStarted)
{
    const struct {
        const char* what;
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"not a database",
         [](const QString& file) { std::ofstream(file.toStdString()) << "this is not SQLite at all\n"; }},
        {"pages overwritten",
         [](const QString& file) {
             // A real file whose pages after the header are garbage.
             std::fstream f(file.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
             // Overwrites bytes 4112 to 8207. The start of the file with SQLite's header stays
             // intact, so unlike the first case it still looks like a database. Opening with both
             // in and out keeps the existing content; out alone would empty the file.
             f.seekp(4096 + 16);
             const std::string junk(4096, '\x5a');
             f.write(junk.data(), std::streamsize(junk.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own directory, so a file set aside in one can't satisfy the check in
        // the next.
        TempDir dir;
        const QString file = DatabaseFile(dir.qpath());
        if (std::string(c.what) == "pages overwritten") {
            CReadingDatabase db(file, CReadingDatabase::Mode::ReadWrite);
            ASSERT_TRUE(db.Open());
            std::vector<Tally> many;
            // Fills the file well past its first page, so the junk hits stored rows. Days repeat
            // after 60 rows, but the item names differ, so all 400 keys are distinct.
            for (int i = 0; i < 400; ++i)
                many.push_back({QDate(2026, 1, 1).addDays(i % 60), kVideo, QStringLiteral("clip-%1").arg(i), 1, 5});
            ASSERT_TRUE(db.Add(many));
        }
        // In WAL mode these side files can hold intact copies of pages, which SQLite would use in
        // place of the damaged ones. The first case has none, and the failed removal is ignored.
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        c.damage(file);
        {
            // Runs on the real clocks, as SetClocks is not called, so the day of the stored row is
            // not known in advance.
            CReadingRecorder recorder(file);
            recorder.Open(kArticle, QStringLiteral("after.pdf"));
            recorder.Close();
            recorder.Flush();
            ASSERT_TRUE(recorder.WaitWritten(10000));
        }
        const QStringList aside = QDir(dir.qpath()).entryList({QStringLiteral("reading.sqlite.damaged-*")});
        // The pattern above may also match names with something after the digits; at least one
        // must end right after the 14 digits.
        EXPECT_FALSE(aside.filter(QRegularExpression(QStringLiteral("damaged-\\d{14}$"))).isEmpty()) << "kept";
        const auto rows = Stored(file);
        // A single row shows that the new file starts empty, with none of the 400 earlier ones
        // carried over.
        ASSERT_EQ(rows.size(), 1u);
        // Cuts off the day, which is the real date of the run, and compares from the first
        // separator on.
        EXPECT_EQ(rows.begin()->first.substr(rows.begin()->first.find('|')), "|article|after.pdf");

        CReadingDatabase reader(file, CReadingDatabase::Mode::ReadOnly);
        EXPECT_TRUE(reader.Open());
    }
}

TEST_F(ReadingTest, CsvOpensBackAsWritten)
{
    // The items cover what a CSV writer must treat specially: commas, quotes, a line break inside
    // a name, and leading characters that a spreadsheet would take for a formula.
    const std::vector<Tally> rows = {
        {QDate(2026, 3, 1), kPaper, QStringLiteral("人民日报"), 3, 125},
        {QDate(2026, 3, 1), kArticle, QStringLiteral("A, B \"quoted\"/x.pdf"), 1, 7},
        {QDate(2026, 3, 2), kVideo, QStringLiteral("=HYPERLINK(\"http://x\")"), 2, 60},
        {QDate(2026, 3, 2), kFlash, QStringLiteral("two\nlines.swf"), 1, 0},
        {QDate(2026, 3, 2), kPicture, QStringLiteral("-1+1"), 1, 9},
    };
    const QString file = WriteCsv(m_dir.qpath(), QDate(2026, 3, 1), QDate(2026, 3, 30), rows);
    ASSERT_EQ(file, m_dir.qpath() + QStringLiteral("/folivar-reading-2026-03-01-2026-03-30.csv"));
    const std::string bytes = TempDir::read(file.toStdString());
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << "a byte order mark for spreadsheet programs";

    // An RFC 4180 reader: quoted fields with doubled quotes, CRLF records.
    const QString text = QString::fromUtf8(bytes.substr(3));
    // Starts with one empty record because fields are appended to the last one. Each CRLF outside
    // quotes adds another, so a file that ends properly leaves an empty record over, which is
    // checked and dropped below.
    std::vector<QStringList> records(1);
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Must come before the test for a closing quote: a doubled quote stands for one
            // character and the field goes on, so ""quoted"" reads as "quoted".
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += u'"', ++i;
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            records.back() << field, field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            records.back() << field, field.clear();
            records.emplace_back();
            ++i;
        } else {
            // A line feed without a carriage return also ends up here, as part of the field, so
            // records separated that way would fail the count below.
            field += ch;
        }
    }
    ASSERT_TRUE(records.back().isEmpty() && field.isEmpty()) << "ends with a line break";
    records.pop_back();
    ASSERT_EQ(records.size(), rows.size() + 1);
    EXPECT_EQ(records[0].join(u'|'), QStringLiteral("日期|类别|名称|打开次数|阅读秒数"));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].item.toStdString());
        const QStringList& r = records[i + 1];
        ASSERT_EQ(r.size(), 5);
        EXPECT_EQ(r[0], rows[i].day.toString(Qt::ISODate));
        EXPECT_EQ(r[1], CategoryName(rows[i].category));
        // Items that begin with one of these characters are expected with an apostrophe in front,
        // so -1+1 is read back as '-1+1. front() needs a non-empty item, which holds for every row
        // above.
        const bool formula = QStringLiteral("=+-@").contains(rows[i].item.front());
        EXPECT_EQ(r[2], (formula ? QStringLiteral("'") : QString()) + rows[i].item);
        EXPECT_EQ(r[3].toLongLong(), rows[i].openings);
        EXPECT_EQ(r[4].toLongLong(), rows[i].seconds);
    }
}

}  // namespace
