// The opening hours as set.ini keeps them: what a line means, when the
// library is open, the notice a visitor reads, and the console's writes.
#include "common/TempDir.h"
#include "hours/OpeningHours.h"

#include <gtest/gtest.h>

using hours::COpeningHours;
using hours::DayHours;

namespace {

// 2026-03-02 is a Monday.
QDateTime At(int day, int hour, int minute)
{
    // Day 1 falls on 2 March, a Monday, so days run from 1 for Monday to 7 for Sunday (8 March).
    return QDateTime(QDate(2026, 3, 1 + day), QTime(hour, minute));
}

}  // namespace

TEST(OpeningHours, ReadsEachKindOfLine)
{
    // Hours may have a single digit and blanks around them: " 9:30 - 17:45 " gives minutes 570 to
    // 1065. 24:00 is accepted only as an end, and the end must lie after the start. A default
    // DayHours equals 00:00-24:00, open all day.
    const struct {
        const char* text;
        // nullopt marks text that must be refused.
        std::optional<DayHours> day;
    } cases[] = {
        {"09:00-20:00", DayHours{false, 9 * 60, 20 * 60}},
        {" 9:30 - 17:45 ", DayHours{false, 9 * 60 + 30, 17 * 60 + 45}},
        {"00:00-24:00", DayHours{}},
        {"closed", DayHours{true, 0, 0}},
        {"Closed", DayHours{true, 0, 0}},
        {"20:00-09:00", std::nullopt},  // past midnight: two days' business
        {"09:00-09:00", std::nullopt},
        {"24:00-24:00", std::nullopt},
        {"09:00-24:30", std::nullopt},
        {"09:60-10:00", std::nullopt},
        {"9-17", std::nullopt},
        {"", std::nullopt},
        {"open", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(COpeningHours::ParseDay(QString::fromUtf8(c.text)), c.day);
        if (c.day) {
            // The round trip compares parsed values, not text, since "Closed" or a padded line
            // need not come back letter for letter.
            EXPECT_EQ(COpeningHours::ParseDay(COpeningHours::FormatDay(*c.day)), c.day) << "written as read";
        }
    }
}

TEST(OpeningHours, DecidesFromTheDayAndTheMinute)
{
    // Day names match in either case and with blanks around the equals sign. Of two lines for one
    // day the first wins: with the second Tue line, 00:30 would be open. Friday and Saturday are
    // left out on purpose of the table below, which expects a day without a line to be open.
    const COpeningHours hours = COpeningHours::FromEntries(
        {"Mon=closed", "tue=09:00-20:00", "Wed = 10:00-12:00", "Thu=nonsense", "Sun=08:00-24:00", "Tue=00:00-01:00"});
    EXPECT_TRUE(hours.HasHours());
    const struct {
        QDateTime at;
        bool open;
    } cases[] = {
        {At(1, 12, 0), false},  // Monday: closed all day
        {At(2, 8, 59), false}, {At(2, 9, 0), true},
        {At(2, 19, 59), true}, {At(2, 20, 0), false},  // the closing minute is closed
        {At(2, 0, 30), false},  // the second Tue line does not count
        {At(3, 11, 59), true}, {At(3, 12, 0), false},
        {At(4, 3, 0), true},  // Thursday's line is not understood: open all day
        {At(6, 23, 59), true},  // Saturday has no line
        {At(7, 7, 59), false}, {At(7, 23, 59), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(hours.IsOpen(c.at), c.open);
    }
    const COpeningHours none = COpeningHours::FromEntries({});
    EXPECT_FALSE(none.HasHours());
    // 03:00 lies outside ordinary hours, so only a missing limit makes it open on all seven days.
    for (int d = 1; d <= 7; ++d)
        EXPECT_TRUE(none.IsOpen(At(d, 3, 0))) << "no section: always open";
}

TEST(OpeningHours, NoticeNamesTheOpenDaysInSpans)
{
    // Neighbouring days with equal hours share one span: the run of four is joined by 至, the pair
    // is listed with 、. Spans with different hours are separated by ；, and closed days are not
    // mentioned.
    const struct {
        QStringList entries;
        const char* text;
    } cases[] = {
        {{"Mon=closed", "Tue=09:00-20:00", "Wed=09:00-20:00", "Thu=09:00-20:00", "Fri=09:00-20:00", "Sat=10:00-17:00",
          "Sun=closed"},
         "本馆已闭馆，开放时间：周二至周五 09:00–20:00；周六 10:00–17:00"},
        {{"Mon=08:00-12:00", "Tue=08:00-12:00", "Wed=closed", "Thu=closed", "Fri=closed", "Sat=closed", "Sun=closed"},
         "本馆已闭馆，开放时间：周一、周二 08:00–12:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COpeningHours::FromEntries(c.entries).NoticeText().toStdString(), c.text);
}

TEST(OpeningHours, ConsoleWritesOneDayAndKeepsTheRest)
{
    TempDir dir;
    // The file starts with a foreign section and a Monday line, but no Wednesday line.
    dir.write("set.ini", "[UNNET]\nUNNET=1\n[Hours]\nMon=closed\n");
    const QString ini = dir.qpath() + QStringLiteral("/set.ini");
    // Day 3 has no line yet and gets a new one; day 1 has one, which is replaced.
    ASSERT_TRUE(COpeningHours::WriteDay(ini, 3, DayHours{false, 9 * 60 + 15, 18 * 60}));
    ASSERT_TRUE(COpeningHours::WriteDay(ini, 1, DayHours{false, 0, 24 * 60}));
    const COpeningHours hours = COpeningHours::Read(ini);
    EXPECT_EQ(hours.Day(3), (DayHours{false, 9 * 60 + 15, 18 * 60}));
    EXPECT_EQ(hours.Day(1), DayHours{});
    // The whole file is compared, so a lost foreign section, a second Mon line or a changed order
    // would show. 9 * 60 + 15 is written as 09:15, with the leading zero.
    EXPECT_EQ(TempDir::read(dir / "set.ini"), "[UNNET]\nUNNET=1\n[Hours]\nMon=00:00-24:00\nWed=09:15-18:00\n");
}
