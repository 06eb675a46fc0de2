#pragma once

#include <QDate>
#include <QString>
#include <vector>

// What the reading statistics keep: per day, per item, how often it was
// opened and how many seconds it stayed on screen. Nothing finer than a
// day, nothing about who read or in which order.
namespace reading {

// Category keys as stored, and their names for people.
inline const QString kPaper = QStringLiteral("paper");
inline const QString kArticle = QStringLiteral("article");
inline const QString kVideo = QStringLiteral("video");
inline const QString kPicture = QStringLiteral("picture");
inline const QString kFlash = QStringLiteral("flash");

// "报纸", "文章", "视频", "图片", "动画"; the key itself for others.
QString CategoryName(const QString& key);
// The five keys in the kiosk's button order.
const std::vector<QString>& Categories();

// One item on one day, or (for summaries over days) with `day` null.
struct Tally {
    QDate day;
    QString category;
    QString item;
    long long openings = 0;
    long long seconds = 0;
};

struct DayTotal {
    QDate day;
    long long openings = 0;
    long long seconds = 0;
};

// "1:05:09", "12:30", "0:07" style: hours only when there are some.
QString FormatSeconds(long long seconds);

}  // namespace reading
