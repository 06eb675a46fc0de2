#pragma once

#include "reading/ReadingTypes.h"

#include <QDateTime>
#include <functional>
#include <map>
#include <tuple>

// Counts what stays on the kiosk's screen: one item at a time is open;
// opening another, or closing, ends it. An opening counts on the day it
// happens; its seconds are measured on the monotonic clock (a clock set
// forward or back, or a suspend, adds nothing) and shared out over the
// days it stayed, by the wall clock. The tallies wait in memory, summed
// per day and item, until taken: a batch says nothing about order.
// For one thread.
namespace reading {

class CReadingCounter {
public:
    using WallClock = std::function<QDateTime()>;  // local time
    using MonotonicClock = std::function<long long()>;  // milliseconds

    CReadingCounter();
    CReadingCounter(WallClock wall, MonotonicClock monotonic);

    // `item` of `category` is now on screen. The same item again while it
    // is open (a tap on its own row, a reload) is no new opening.
    void Open(const QString& category, const QString& item);
    // Nothing is on screen any more (the home page, a dark screen).
    void Close();
    bool IsOpen() const { return !m_strItem.isEmpty(); }

    // The tallies so far, emptied. The open item's seconds come with the
    // batch after it closes.
    std::vector<Tally> Take();

private:
    using Key = std::tuple<QDate, QString, QString>;

    WallClock m_fnWall;
    MonotonicClock m_fnMonotonic;
    QString m_strCategory;
    QString m_strItem;  // empty: nothing open
    long long m_nOpenedMs = 0;
    std::map<Key, Tally> m_mapTallies;
};

}  // namespace reading
