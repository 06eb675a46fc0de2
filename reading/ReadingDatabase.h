#pragma once

#include "reading/ReadingTypes.h"

#include <QString>
#include <vector>

// The reading statistics' SQLite file, through Qt SQL: one connection of
// its own, used only on the thread that made the object.
//
// The table keeps one row per day, category and item, without a rowid, so
// the file holds no trace of the order in which items were first opened.
// The file runs in WAL mode, so the kiosk writes while the console or the
// sync reads. A file that is not a database or is damaged is set aside
// (renamed with ".damaged-<time>") and a new one started; nothing here
// throws or stops the program.
namespace reading {

class CReadingDatabase {
public:
    enum class Mode { ReadWrite, ReadOnly };

    CReadingDatabase(const QString& file, Mode mode);
    ~CReadingDatabase();
    CReadingDatabase(const CReadingDatabase&) = delete;
    CReadingDatabase& operator=(const CReadingDatabase&) = delete;

    // Opens the file (read-write: creating it and its table). False when
    // it cannot be used; read-only: also when it does not exist.
    bool Open();

    // Adds openings and seconds to the rows of `tallies`, in one
    // transaction; a damaged file is set aside and the batch goes into a
    // new one. False when nothing could be written.
    bool Add(const std::vector<Tally>& tallies);

    // Each day from `from` to `to` (inclusive) that has any reading.
    std::vector<DayTotal> DayTotals(const QDate& from, const QDate& to);
    // Every row of those days, by day, category and item.
    std::vector<Tally> Rows(const QDate& from, const QDate& to);
    // Per category the `perCategory` items with the most openings (then
    // seconds) over those days, summed; `day` stays null.
    std::vector<Tally> TopItems(const QDate& from, const QDate& to, int perCategory);

    // The last error for the log.
    QString LastError() const { return m_strError; }

private:
    bool OpenConnection();
    bool Prepare();
    void SetAside();
    void Close();

    QString m_strFile;
    Mode m_mode;
    QString m_strConnection;  // the Qt SQL connection name, unique per object
    QString m_strError;
    bool m_bOpen = false;
};

// The file in `stateFolder`: <stateFolder>/reading.sqlite.
QString DatabaseFile(const QString& stateFolder);

// The kiosk's state folder: $FOLIVAR_STATE_DIR; else, when
// <programFolder>/Storage is a link (an installed kiosk: /opt/folivar/Storage
// -> /var/lib/folivar/Storage), the folder the link leads into; else
// `programFolder` itself.
QString KioskStateFolder(const QString& programFolder);

}  // namespace reading
