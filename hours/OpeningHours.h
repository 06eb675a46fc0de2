#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The library's opening hours, as set.ini keeps them:
//
//     [Hours]
//     Mon=closed
//     Tue=09:00-20:00
//     ...
//
// One line per weekday, "HH:MM-HH:MM" (the end may be 24:00) or "closed".
// A missing section, or a day without a line, is open all day; a line that
// cannot be read is open all day too (and says so in the log), since a
// screen left dark by a typing slip would look broken to visitors.
namespace hours {

struct DayHours {
    bool bClosed = false;
    int nOpenMinute = 0;  // minutes after midnight
    int nCloseMinute = 24 * 60;  // after the open minute; at most 24:00

    bool operator==(const DayHours&) const = default;
};

class COpeningHours {
public:
    // Always open.
    COpeningHours() = default;

    // Section [Hours] of the INI file `iniPath`, read afresh.
    static COpeningHours Read(const QString& iniPath);
    // The section's entries as "key=value" lines.
    static COpeningHours FromEntries(const QStringList& entries);

    // False when every day is open all day (no section, or nothing in it).
    bool HasHours() const;
    // Whether the library is open at `local` (the wall clock in the
    // system's time zone).
    bool IsOpen(const QDateTime& local) const;
    // The hours of `weekday`, 1 (Monday) to 7 (Sunday).
    const DayHours& Day(int weekday) const;
    void SetDay(int weekday, const DayHours& day);

    // The notice shown on a touch while closed: "本馆已闭馆，开放时间：" and
    // the week's open days, days in a row with the same hours as one span.
    QString NoticeText() const;

    // One day's value: "closed" or "09:00-20:00"; and back (nullopt when
    // the text is neither).
    static QString FormatDay(const DayHours& day);
    static std::optional<DayHours> ParseDay(const QString& text);
    // For people: "闭馆" or "09:00–20:00".
    static QString DisplayDay(const DayHours& day);
    // "Mon" … "Sun" and "周一" … "周日" for weekday 1 … 7.
    static QString DayKey(int weekday);
    static QString DayName(int weekday);
    // Writes one day's line into section [Hours] of `iniPath`.
    static bool WriteDay(const QString& iniPath, int weekday, const DayHours& day);

private:
    std::array<DayHours, 7> m_arrDays{};
};

}  // namespace hours
