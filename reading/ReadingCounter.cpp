/*
 * Keeps at most one item open and turns its time on screen into tallies. Open books an opening at
 * once, while the seconds are booked only by Close; both add to the same map entry when the day is
 * the same, and Take hands the map's contents over. The monotonic clock decides how many seconds
 * there are, the wall clock only which days get them.
 */
#include "reading/ReadingCounter.h"

#include <chrono>

namespace reading {

CReadingCounter::CReadingCounter()
    : CReadingCounter([] { return QDateTime::currentDateTime(); },
                      [] {
                          return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            std::chrono::steady_clock::now().time_since_epoch())
                                                            .count());
                      })
{
}

CReadingCounter::CReadingCounter(WallClock wall, MonotonicClock monotonic)
    : m_fnWall(std::move(wall)), m_fnMonotonic(std::move(monotonic))
{
}

void CReadingCounter::Open(const QString& category, const QString& item)
{
    if (item.isEmpty())
        return;
    if (category == m_strCategory && item == m_strItem)
        return;
    // Must run before the fields change: it books the old item's seconds under the old names.
    Close();
    m_strCategory = category;
    m_strItem = item;
    m_nOpenedMs = m_fnMonotonic();
    const QDate day = m_fnWall().date();
    Tally& t = m_mapTallies[{day, category, item}];
    t.day = day;
    t.category = category;
    t.item = item;
    ++t.openings;
}

void CReadingCounter::Close()
{
    if (m_strItem.isEmpty())
        return;
    // Whole seconds only: 1999 ms count as 1, and 999 ms as none.
    long long left = std::max(0LL, (m_fnMonotonic() - m_nOpenedMs) / 1000);
    // From now back over the days it stayed: the part of today first, then
    // whole days (as long as the calendar makes them) before it.
    const QDateTime now = m_fnWall();
    QDate day = now.date();
    long long inDay = QDateTime(day, QTime(0, 0)).secsTo(now);
    // Closed at 00:10 after 1800 s, inDay is 600: today gets 600, the day before the other 1200.
    while (left > 0) {
        const long long share = std::min(left, std::max(0LL, inDay));
        if (share > 0) {
            Tally& t = m_mapTallies[{day, m_strCategory, m_strItem}];
            t.day = day;
            t.category = m_strCategory;
            t.item = m_strItem;
            t.seconds += share;
            left -= share;
        }
        day = day.addDays(-1);
        // A day with a clock change has 23 or 25 hours. The minimum of 1 makes `left` shrink on
        // each further pass, so the loop ends.
        inDay = std::max(1LL, QDateTime(day, QTime(0, 0)).secsTo(QDateTime(day.addDays(1), QTime(0, 0))));
    }
    m_strCategory.clear();
    m_strItem.clear();
}

std::vector<Tally> CReadingCounter::Take()
{
    std::vector<Tally> out;
    out.reserve(m_mapTallies.size());
    for (auto& [key, tally] : m_mapTallies)
        out.push_back(tally);
    m_mapTallies.clear();
    return out;
}

}  // namespace reading
