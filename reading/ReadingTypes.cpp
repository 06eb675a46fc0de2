/*
 * Gives the category keys in button order, their Chinese names, and second counts as clock text.
 */
#include "reading/ReadingTypes.h"

#include "reading/ReadingLog.h"

Q_LOGGING_CATEGORY(lcReading, "folivar.reading", QtInfoMsg)

namespace reading {

const std::vector<QString>& Categories()
{
    // Built on the first call and kept; callers share this one vector by reference.
    static const std::vector<QString> keys{kPaper, kArticle, kVideo, kPicture, kFlash};
    return keys;
}

QString CategoryName(const QString& key)
{
    if (key == kPaper)
        return QStringLiteral("报纸");
    if (key == kArticle)
        return QStringLiteral("文章");
    if (key == kVideo)
        return QStringLiteral("视频");
    if (key == kPicture)
        return QStringLiteral("图片");
    if (key == kFlash)
        return QStringLiteral("动画");
    return key;
}

QString FormatSeconds(long long seconds)
{
    // 3909 gives h = 1, m = 65 % 60 = 5, s = 9, so 1:05:09; a negative count reads 0:00.
    seconds = std::max(0LL, seconds);
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar(u'0'));
}

}  // namespace reading
