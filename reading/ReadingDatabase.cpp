/*
 * Stores tallies in an SQLite file and reads them back as rows, day totals and top lists. Add and
 * the queries open the file on first use. Open runs OpenConnection, then Prepare; when either
 * fails on an existing file in read-write mode, SetAside moves the file away and both run once
 * more. The connection itself sits in Qt's registry under m_strConnection, and m_bOpen tells
 * whether it is ready, so Close has to undo both.
 */
#include "reading/ReadingDatabase.h"

#include "reading/ReadingLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <filesystem>

namespace reading {
namespace {

const QString kDriver = QStringLiteral("QSQLITE");
// Another connection (the console's read, the sync's) holds the file for
// moments only; a write waits at most this long for it.
const QString kBusy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");

// ISO text sorts like the dates themselves ("2026-03-09" before "2026-03-10"), which the BETWEEN
// and ORDER BY on `day` rely on.
QString DayText(const QDate& day)
{
    return day.toString(Qt::ISODate);
}

// SQLite's codes for a file that is not a database, or a damaged one.
bool IsDamage(const QSqlError& error)
{
    // In Add only these two codes set the file aside; a busy file (5) or a full disk (13) leaves
    // it in place.
    const QString code = error.nativeErrorCode();
    return code == u"11" || code == u"26";
}

}  // namespace

CReadingDatabase::CReadingDatabase(const QString& file, Mode mode) : m_strFile(file), m_mode(mode)
{
    // Qt's connection names are shared by the whole process, and adding one that exists replaces
    // it. The counter gives each object its own, and is atomic because objects may be made on
    // different threads.
    static std::atomic<int> s_nNext{0};
    m_strConnection = QStringLiteral("folivar-reading-%1").arg(++s_nNext);
}

CReadingDatabase::~CReadingDatabase()
{
    Close();
}

void CReadingDatabase::Close()
{
    if (!QSqlDatabase::contains(m_strConnection))
        return;
    {
        // The inner scope ends this handle before removeDatabase, as Qt wants no handle to a
        // connection alive when it is removed.
        QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_strConnection);
    m_bOpen = false;
}

bool CReadingDatabase::OpenConnection()
{
    Close();
    // Gives a file that does not exist yet a plain message in place of SQLite's own error.
    if (m_mode == Mode::ReadOnly && !QFileInfo(m_strFile).isFile()) {
        m_strError = QStringLiteral("no statistics yet");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_strConnection);
    db.setDatabaseName(m_strFile);
    db.setConnectOptions(m_mode == Mode::ReadOnly ? kBusy + QStringLiteral(";QSQLITE_OPEN_READONLY") : kBusy);
    // Success says little about the contents: SQLite reads the file only with the first statement,
    // which is Prepare's.
    if (!db.open()) {
        m_strError = db.lastError().text();
        return false;
    }
    m_bOpen = true;
    return true;
}

// The table and the journal; false with the error when the file is not
// a usable database.
bool CReadingDatabase::Prepare()
{
    QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
    QSqlQuery q(db);
    // Reads every page: a damaged file shows here, not half-way through a write.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != u"ok") {
        m_strError = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("the file is damaged");
        return false;
    }
    // The steps below can write, which a read-only connection may not.
    if (m_mode == Mode::ReadOnly)
        return true;
    // They run at every open: WAL mode stays in the file and the table is made only once, but
    // `synchronous` holds for this connection alone.
    const char* const steps[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS reading ("
        " day TEXT NOT NULL,"
        " category TEXT NOT NULL,"
        " item TEXT NOT NULL,"
        " openings INTEGER NOT NULL DEFAULT 0,"
        " seconds INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY (day, category, item)) WITHOUT ROWID",
    };
    for (const char* step : steps) {
        if (!q.exec(QString::fromLatin1(step))) {
            m_strError = q.lastError().text();
            return false;
        }
    }
    return true;
}

void CReadingDatabase::SetAside()
{
    // Lets go of the file before it is renamed.
    Close();
    const QString aside = m_strFile + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    qCWarning(lcReading).noquote() << "reading statistics damaged (" << m_strError << "); kept as" << aside
                                   << "and started anew";
    QFile::rename(m_strFile, aside);
    // These belong to the old file under its old name. A "-wal" left behind would lie next to the
    // new database as if it were its own.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(m_strFile + QLatin1String(suffix)))
            QFile::rename(m_strFile + QLatin1String(suffix), aside + QLatin1String(suffix));
}

bool CReadingDatabase::Open()
{
    // SQLite creates a missing file, but not a missing folder.
    if (m_mode == Mode::ReadWrite)
        QDir().mkpath(QFileInfo(m_strFile).absolutePath());
    if (OpenConnection() && Prepare())
        return true;
    // A reader leaves the file where it is, and without a file there is nothing to set aside.
    if (m_mode == Mode::ReadOnly || !QFileInfo(m_strFile).exists()) {
        Close();
        return false;
    }
    SetAside();
    if (OpenConnection() && Prepare())
        return true;
    qCWarning(lcReading).noquote() << "reading statistics cannot be kept in" << m_strFile << ":" << m_strError;
    Close();
    return false;
}

bool CReadingDatabase::Add(const std::vector<Tally>& tallies)
{
    // Counts as written, and does not even open the file.
    if (tallies.empty())
        return true;
    // The second pass comes only after damage: SetAside has cleared m_bOpen, so Open runs again
    // and the whole batch is repeated.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_bOpen && !Open())
            return false;
        QSqlDatabase db = QSqlDatabase::database(m_strConnection, false);
        bool ok = db.transaction();
        QSqlQuery q(db);
        // `excluded` is the row that was offered: 3 openings stored and 2 in the batch make 5.
        // From here the first failure keeps `ok` false, so the commit needs every row to have gone
        // in.
        ok = ok
             && q.prepare(
                 QStringLiteral("INSERT INTO reading (day, category, item, openings, seconds) VALUES (?, ?, ?, ?, ?)"
                                " ON CONFLICT (day, category, item) DO UPDATE SET"
                                " openings = openings + excluded.openings, seconds = seconds + excluded.seconds"));
        for (const Tally& t : tallies) {
            if (!ok)
                break;
            q.addBindValue(DayText(t.day));
            q.addBindValue(t.category);
            q.addBindValue(t.item);
            q.addBindValue(t.openings);
            q.addBindValue(t.seconds);
            ok = q.exec();
        }
        ok = ok && db.commit();
        if (ok)
            return true;
        // A failed row is reported on the query, a failed begin or commit on the connection. Read
        // before the rollback, which can set an error of its own.
        const QSqlError error = q.lastError().isValid() ? q.lastError() : db.lastError();
        m_strError = error.text();
        db.rollback();
        if (!IsDamage(error))
            break;
        SetAside();
    }
    qCWarning(lcReading).noquote() << "reading statistics not written:" << m_strError;
    return false;
}

std::vector<DayTotal> CReadingDatabase::DayTotals(const QDate& from, const QDate& to)
{
    std::vector<DayTotal> out;
    // Each call tries again while the file is not open, so a reader made before the first
    // statistics finds them later. An empty result can also mean a failure; LastError has its
    // text, but nothing clears it after a success.
    if (!m_bOpen && !Open())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    q.prepare(
        QStringLiteral("SELECT day, SUM(openings), SUM(seconds) FROM reading WHERE day BETWEEN ? AND ?"
                       " GROUP BY day ORDER BY day"));
    q.addBindValue(DayText(from));
    q.addBindValue(DayText(to));
    if (!q.exec()) {
        m_strError = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back(
            {QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return out;
}

std::vector<Tally> CReadingDatabase::Rows(const QDate& from, const QDate& to)
{
    std::vector<Tally> out;
    if (!m_bOpen && !Open())
        return out;
    // The order is that of the primary key, in which the table is stored, so SQLite can read the
    // rows without sorting them.
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    q.prepare(
        QStringLiteral("SELECT day, category, item, openings, seconds FROM reading WHERE day BETWEEN ? AND ?"
                       " ORDER BY day, category, item"));
    q.addBindValue(DayText(from));
    q.addBindValue(DayText(to));
    if (!q.exec()) {
        m_strError = q.lastError().text();
        return out;
    }
    while (q.next())
        out.push_back({QDate::fromString(q.value(0).toString(), Qt::ISODate), q.value(1).toString(),
                       q.value(2).toString(), q.value(3).toLongLong(), q.value(4).toLongLong()});
    return out;
}

std::vector<Tally> CReadingDatabase::TopItems(const QDate& from, const QDate& to, int perCategory)
{
    std::vector<Tally> out;
    if (!m_bOpen && !Open())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_strConnection, false));
    // Runs once per category, since one LIMIT over all of them could leave some out. On equal
    // openings more seconds win, then the name, so the order is always settled.
    q.prepare(
        QStringLiteral("SELECT item, SUM(openings) AS o, SUM(seconds) AS s FROM reading"
                       " WHERE category = ? AND day BETWEEN ? AND ?"
                       " GROUP BY item ORDER BY o DESC, s DESC, item LIMIT ?"));
    for (const QString& category : Categories()) {
        // Each exec starts the positions over, so the four values are bound anew for each
        // category.
        q.addBindValue(category);
        q.addBindValue(DayText(from));
        q.addBindValue(DayText(to));
        q.addBindValue(perCategory);
        if (!q.exec()) {
            m_strError = q.lastError().text();
            // One category's failure leaves the others in the list.
            continue;
        }
        while (q.next())
            out.push_back({QDate(), category, q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    }
    return out;
}

QString DatabaseFile(const QString& stateFolder)
{
    return QDir(stateFolder).filePath(QStringLiteral("reading.sqlite"));
}

QString KioskStateFolder(const QString& programFolder)
{
    const QString fromEnv = qEnvironmentVariable("FOLIVAR_STATE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QFileInfo storage(QDir(programFolder).filePath(QStringLiteral("Storage")));
    if (storage.isSymLink()) {
        // One step only: on a syncing kiosk the link's target is itself a
        // link to the shown generation, inside the same state folder.
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::absolute(storage.filePath().toStdString(), ec);
        std::filesystem::path target = std::filesystem::read_symlink(link, ec);
        if (!ec) {
            // A relative target counts from the link's own folder: ../data/Storage in /opt/folivar
            // is /opt/data/Storage, and the result /opt/data.
            if (target.is_relative())
                target = link.parent_path() / target;
            return QString::fromStdString(target.lexically_normal().parent_path().string());
        }
    }
    // Also reached when the link cannot be read.
    return programFolder;
}

}  // namespace reading
