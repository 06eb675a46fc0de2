/*
 * Converts a station's Status to indented JSON and back, and gathers its reading days and video
 * path from other files in the state folder. Read and Write share their key names only by
 * spelling, so a key changed in one must change in the other. The readers answer a missing file
 * with empty values instead of an error, while Write reports failure through its result.
 */
#include "sync/StatusFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "reading/ReadingDatabase.h"

#include <QDateTime>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace contentsync::statusfile {

Status Read(const std::filesystem::path& file)
{
    Status status;
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return status;
    // Text that does not parse gives an empty object, and each missing key then falls back to an
    // empty string or zero.
    const QJsonObject o = QJsonDocument::fromJson(in.read(1 << 20)).object();
    status.host = o.value(u"host").toString();
    status.version = o.value(u"version").toString();
    status.generation = o.value(u"generation").toInteger();
    status.generationTime = o.value(u"generation_time").toString();
    status.lastSuccess = o.value(u"last_success").toString();
    status.lastFailure = o.value(u"last_failure").toString();
    status.lastFailureReason = o.value(u"last_failure_reason").toString();
    status.filesChanged = o.value(u"files_changed").toInteger();
    status.bytesChanged = o.value(u"bytes_changed").toInteger();
    for (const QJsonValue& v : o.value(u"reading_days").toArray()) {
        const QJsonObject d = v.toObject();
        status.readingDays.push_back({QDate::fromString(d.value(u"day").toString(), Qt::ISODate),
                                      d.value(u"openings").toInteger(), d.value(u"seconds").toInteger()});
    }
    status.videoPath = o.value(u"video_decode_path").toString();
    return status;
}

bool Write(const std::filesystem::path& file, const Status& status)
{
    QJsonObject o;
    o.insert(u"host", status.host);
    o.insert(u"version", status.version);
    o.insert(u"generation", status.generation);
    o.insert(u"generation_time", status.generationTime);
    o.insert(u"last_success", status.lastSuccess);
    o.insert(u"last_failure", status.lastFailure);
    o.insert(u"last_failure_reason", status.lastFailureReason);
    o.insert(u"files_changed", status.filesChanged);
    o.insert(u"bytes_changed", status.bytesChanged);
    QJsonArray days;
    for (const Status::ReadingDay& d : status.readingDays) {
        QJsonObject day;
        // The same ISO form that Read parses back into a QDate.
        day.insert(u"day", d.day.toString(Qt::ISODate));
        day.insert(u"openings", d.openings);
        day.insert(u"seconds", d.seconds);
        days.append(day);
    }
    o.insert(u"reading_days", days);
    // Left out when empty; Read gives an empty string for the missing key, so the value survives
    // the round trip.
    if (!status.videoPath.isEmpty())
        o.insert(u"video_decode_path", status.videoPath);
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // The view borrows from bytes, which must live until the call returns.
    return platform::files::writeFileAtomically(file, std::string_view(bytes.constData(), bytes.size()));
}

std::vector<Status::ReadingDay> ReadingDays(const std::filesystem::path& state, int days)
{
    std::vector<Status::ReadingDay> out;
    reading::CReadingDatabase db(reading::DatabaseFile(platform::files::fromPath(state)),
                                 reading::CReadingDatabase::Mode::ReadOnly);
    if (!db.Open())
        return out;
    const QDate today = QDate::currentDate();
    // Both ends belong to the range: for 30 days it starts at today minus 29.
    for (const reading::DayTotal& d : db.DayTotals(today.addDays(1 - days), today))
        out.push_back({d.day, d.openings, d.seconds});
    return out;
}

QString ReadVideoPath(const std::filesystem::path& state)
{
    QFile in(QString::fromStdString((state / "video-path").string()));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // The longest accepted value is 32 + 1 + 32 = 65 characters, so 128 bytes leave room for a
    // line end, which is trimmed before matching.
    const QString value = QString::fromLatin1(in.read(128)).trimmed();
    // "<decoding>+<output>" in plain words; anything else is not the kiosk's.
    static const QRegularExpression form(QStringLiteral("^[a-z0-9_-]{1,32}\\+[a-z0-9_-]{1,32}$"));
    return form.match(value).hasMatch() ? value : QString();
}

// Whole seconds, with a Z at the end because the time is UTC.
QString Now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

}  // namespace contentsync::statusfile
