// The settings reader and writer on hostile files: every read stays within
// its buffer, a write that reports success reads back, writing the same
// value again changes nothing, a refused write leaves the file alone, and
// the rest of the file keeps its entries and its encoding.
//
// Input: the file's bytes, optionally followed by "\0FZ\0" and the section,
// key and value to write, separated by "\0".

#include "FuzzSupport.h"
#include "platform/profile/Profile.h"

#include <QList>
#include <QStringDecoder>

#include <cstdint>

namespace {

const fuzz::ScratchFolder g_scratch;

struct Request {
    QByteArray file;
    QString section = QStringLiteral("NewsPapers");
    QString key = QStringLiteral("Key");
    QString value = QStringLiteral("value");
    int buffer = 256;
};

Request Split(const uint8_t* data, size_t size)
{
    Request r;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype marker = all.lastIndexOf(QByteArray("\0FZ\0", 4));
    if (marker < 0) {
        r.file = all;
        r.buffer = size ? 2 + data[size - 1] : 256;
        return r;
    }
    r.file = all.left(marker);
    const QList<QByteArray> parts = all.mid(marker + 4).split('\0');
    if (parts.size() > 0)
        r.section = QString::fromUtf8(parts[0]);
    if (parts.size() > 1)
        r.key = QString::fromUtf8(parts[1]);
    if (parts.size() > 2)
        r.value = QString::fromUtf8(parts[2]);
    if (parts.size() > 3 && !parts[3].isEmpty())
        r.buffer = static_cast<unsigned char>(parts[3][0]);
    return r;
}

// What a read returns for a stored value: trimmed, one pair of matching
// quotes taken off.
QString AsRead(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// Section names of the file's header lines (a few are enough to check that
// the sections not written to stay as they were).
QStringList SectionNames(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decode(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decode(bytes.mid(2));
    } else {
        text = QString::fromUtf8(bytes);
    }
    QStringList names;
    for (const QString& line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.startsWith(u'['))
            continue;
        const qsizetype close = t.indexOf(u']');
        names.append(t.mid(1, (close < 0 ? t.size() : close) - 1).trimmed());
        if (names.size() == 6)
            break;
    }
    return names;
}

QByteArray Bom(const QByteArray& bytes)
{
    for (const char* bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (bytes.startsWith(bom))
            return bom;
    }
    return {};
}

QString KeyOf(const QString& entry)
{
    const qsizetype eq = entry.indexOf(u'=');
    return (eq < 0 ? entry : entry.left(eq)).trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace profile = platform::profile;
    const Request r = Split(data, size);
    const auto path = g_scratch.File("settings.ini");
    const QString file = QString::fromStdString(path.string());
    fuzz::WriteBytes(path, r.file.constData(), static_cast<size_t>(r.file.size()));

    // Reads stay within the caller's buffer.
    const QStringList entries = profile::readSection(r.section, r.buffer, file);
    qsizetype used = 1;
    for (const QString& e : entries)
        used += e.size() + 1;
    FUZZ_REQUIRE(entries.isEmpty() || used <= r.buffer);
    FUZZ_REQUIRE(profile::readString(r.section, r.key, QStringLiteral("d"), r.buffer, file).size()
                 < std::max(r.buffer, 1));
    const int n = profile::readInt(r.section, r.key, -7, file);
    FUZZ_REQUIRE(n >= 0 || n == -7);

    const QStringList others = SectionNames(r.file);
    QList<QStringList> othersBefore;
    for (const QString& s : others)
        othersBefore.append(profile::readSection(s, 1 << 20, file));
    const QStringList sectionBefore = profile::readSection(r.section, 1 << 20, file);

    if (!profile::writeString(r.section, r.key, r.value, file)) {
        FUZZ_REQUIRE(fuzz::ReadBytes(path) == r.file);
        return 0;
    }
    const QByteArray written = fuzz::ReadBytes(path);
    const QString sentinel = QStringLiteral("\x01missing");
    FUZZ_REQUIRE(profile::readString(r.section, r.key, sentinel, 1 << 20, file) == AsRead(r.value));
    FUZZ_REQUIRE(Bom(written) == Bom(r.file));

    // Other sections unchanged; the written section keeps its other keys.
    for (qsizetype i = 0; i < others.size(); ++i) {
        if (others[i].compare(r.section.trimmed(), Qt::CaseInsensitive) != 0)
            FUZZ_REQUIRE(profile::readSection(others[i], 1 << 20, file) == othersBefore[i]);
    }
    QStringList kept;
    for (const QString& e : profile::readSection(r.section, 1 << 20, file)) {
        if (KeyOf(e).compare(r.key.trimmed(), Qt::CaseInsensitive) != 0)
            kept.append(e);
    }
    QStringList expected;
    for (const QString& e : sectionBefore) {
        if (KeyOf(e).compare(r.key.trimmed(), Qt::CaseInsensitive) != 0)
            expected.append(e);
    }
    FUZZ_REQUIRE(kept == expected);

    // The same write again leaves the file byte for byte as it is.
    FUZZ_REQUIRE(profile::writeString(r.section, r.key, r.value, file));
    FUZZ_REQUIRE(fuzz::ReadBytes(path) == written);
    return 0;
}
