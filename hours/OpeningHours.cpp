/*
 * Turns the weekday lines of an INI section into minute ranges, tells whether a local time falls
 * inside them, and formats them for the file and for visitors. Read hands the raw lines to
 * FromEntries, which picks the day by its key and leaves the value to ParseDay; a day that gets no
 * value keeps the all-day default. IsOpen and NoticeText work from the resulting array. WriteDay
 * goes straight to the file and changes no object, so its effect shows only after another Read.
 */
#include "hours/OpeningHours.h"

#include "platform/profile/Profile.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcHours, "folivar.hours", QtInfoMsg)

namespace hours {
namespace {

const QString kSection = QStringLiteral("Hours");
// Index 0 is Monday here, in kNames and in m_arrDays; all three are indexed by weekday minus one.
const char16_t* const kKeys[7] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
const char16_t* const kNames[7] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
constexpr int kDayMinutes = 24 * 60;

// Keeps the array index within 0 to 6: weekday 0 becomes Monday, 9 becomes Sunday.
int Clamp(int weekday)
{
    return weekday < 1 ? 1 : (weekday > 7 ? 7 : weekday);
}

QString Clock(int minute)
{
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QChar(u'0')).arg(minute % 60, 2, 10, QChar(u'0'));
}

}  // namespace

COpeningHours COpeningHours::Read(const QString& iniPath)
{
    return FromEntries(platform::profile::readSection(kSection, 4096, iniPath));
}

COpeningHours COpeningHours::FromEntries(const QStringList& entries)
{
    COpeningHours hours;
    std::array<bool, 7> seen{};
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = entry.left(eq).trimmed();
        for (int i = 0; i < 7; ++i) {
            if (seen[i] || key.compare(QString::fromUtf16(kKeys[i]), Qt::CaseInsensitive) != 0)
                continue;
            // Set before parsing, so an unreadable first line also uses up its day: a later, valid
            // line for it is ignored.
            seen[i] = true;  // the first line of a day counts, as in every INI read
            if (const auto day = ParseDay(entry.mid(eq + 1)))
                hours.m_arrDays[i] = *day;
            else
                qCWarning(lcHours).noquote()
                    << "opening hours of" << key << "not understood, open all day:" << entry.mid(eq + 1).trimmed();
        }
    }
    return hours;
}

bool COpeningHours::HasHours() const
{
    for (const DayHours& day : m_arrDays)
        if (!(day == DayHours{}))
            return true;
    return false;
}

bool COpeningHours::IsOpen(const QDateTime& local) const
{
    const DayHours& day = Day(local.date().dayOfWeek());
    if (day.bClosed)
        return false;
    const QTime t = local.time();
    // Seconds are dropped and the end is exclusive: with 09:00-20:00 (540 to 1200), 19:59:59 is
    // open and 20:00:00 is closed. An end of 24:00 is 1440, above the last minute 1439.
    const int minute = t.hour() * 60 + t.minute();
    return minute >= day.nOpenMinute && minute < day.nCloseMinute;
}

const DayHours& COpeningHours::Day(int weekday) const
{
    return m_arrDays[size_t(Clamp(weekday) - 1)];
}

void COpeningHours::SetDay(int weekday, const DayHours& day)
{
    m_arrDays[size_t(Clamp(weekday) - 1)] = day;
}

QString COpeningHours::NoticeText() const
{
    QStringList spans;
    // Each pass takes the longest run of equal days. Tuesday to Friday alike gives 周二至周五, just
    // Saturday and Sunday alike gives 周六、周日. Closed runs are skipped, and a run does not wrap from
    // Sunday to Monday.
    for (int first = 1; first <= 7;) {
        int last = first;
        while (last < 7 && Day(last + 1) == Day(first))
            ++last;
        if (!Day(first).bClosed) {
            QString days = DayName(first);
            if (last == first + 1)
                days += u'、' + DayName(last);
            else if (last > first)
                days += u'至' + DayName(last);
            spans << days + u' ' + DisplayDay(Day(first));
        }
        first = last + 1;
    }
    return QStringLiteral("本馆已闭馆，开放时间：") + spans.join(QStringLiteral("；"));
}

// ParseDay reads this form back, including the all-day 00:00-24:00, so the separator must stay a
// plain hyphen.
QString COpeningHours::FormatDay(const DayHours& day)
{
    if (day.bClosed)
        return QStringLiteral("closed");
    return Clock(day.nOpenMinute) + u'-' + Clock(day.nCloseMinute);
}

std::optional<DayHours> COpeningHours::ParseDay(const QString& text)
{
    const QString value = text.trimmed();
    if (value.compare(QStringLiteral("closed"), Qt::CaseInsensitive) == 0)
        return DayHours{true, 0, 0};
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})\\s*-\\s*(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const int h1 = m.captured(1).toInt(), m1 = m.captured(2).toInt();
    const int h2 = m.captured(3).toInt(), m2 = m.captured(4).toInt();
    // Hour 24 is accepted only as the end, and only as 24:00.
    if (h1 > 23 || m1 > 59 || m2 > 59 || h2 > 24 || (h2 == 24 && m2 != 0))
        return std::nullopt;
    // 9:00-24:00 gives 540 and 1440 and passes; 22:00-02:00 gives 1320 and 120 and is refused.
    const int open = h1 * 60 + m1, close = h2 * 60 + m2;
    // A span past midnight would belong to two days; the file has one line per day.
    if (close <= open || close > kDayMinutes)
        return std::nullopt;
    return DayHours{false, open, close};
}

// Uses an en dash, which ParseDay does not accept, so this text is not for the file.
QString COpeningHours::DisplayDay(const DayHours& day)
{
    if (day.bClosed)
        return QStringLiteral("闭馆");
    return Clock(day.nOpenMinute) + u'–' + Clock(day.nCloseMinute);
}

QString COpeningHours::DayKey(int weekday)
{
    return QString::fromUtf16(kKeys[Clamp(weekday) - 1]);
}

QString COpeningHours::DayName(int weekday)
{
    return QString::fromUtf16(kNames[Clamp(weekday) - 1]);
}

bool COpeningHours::WriteDay(const QString& iniPath, int weekday, const DayHours& day)
{
    // The weekday is clamped by DayKey, so an out-of-range number writes Monday's or Sunday's
    // line.
    return platform::profile::writeString(kSection, DayKey(weekday), FormatDay(day), iniPath);
}

}  // namespace hours
