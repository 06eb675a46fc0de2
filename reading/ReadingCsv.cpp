/*
 * Builds the whole CSV text in memory, then writes it in one go. WriteCsv takes the name from
 * CsvFileName and the bytes from CsvText, which sends the two text columns through Cell and joins
 * the day and the numbers as they are.
 */
#include "reading/ReadingCsv.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"

#include <QDir>

namespace reading {
namespace {

QString Cell(QString text)
{
    // Comes before the quoting, so that the apostrophe lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
        || text != text.trimmed()) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too: a"b becomes "a""b".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

}  // namespace

QByteArray CsvText(const std::vector<Tally>& rows)
{
    QString text = QStringLiteral("日期,类别,名称,打开次数,阅读秒数\r\n");
    for (const Tally& t : rows) {
        text += t.day.toString(Qt::ISODate) + u',' + Cell(CategoryName(t.category)) + u',' + Cell(t.item) + u','
                + QString::number(t.openings) + u',' + QString::number(t.seconds) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString CsvFileName(const QDate& from, const QDate& to)
{
    return QStringLiteral("folivar-reading-%1-%2.csv").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
}

QString WriteCsv(const QString& folder, const QDate& from, const QDate& to, const std::vector<Tally>& rows)
{
    const QString file = QDir(folder).filePath(CsvFileName(from, to));
    const QByteArray bytes = CsvText(rows);
    if (!platform::files::writeFileAtomically(platform::files::toPath(file),
                                              std::string_view(bytes.constData(), size_t(bytes.size()))))
        return {};
    return file;
}

}  // namespace reading
