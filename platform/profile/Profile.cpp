#include "platform/profile/Profile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

namespace platform::profile {
namespace {

// Settings and newspaper lists are small; anything larger is not one.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(16) << 20;

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

struct Line {
    QByteArray raw;  // UTF-8 files: the line's bytes without its ending
    QString text;  // decoded text without the ending
    QByteArray ending;  // "\n", "\r\n" or empty for a last line without one
    bool modified = false;
};

struct Document {
    Encoding encoding = Encoding::Utf8;
    QByteArray newline = "\n";
    std::vector<Line> lines;
};

// The file's bytes; an empty result for a file that is not there. Nothing
// when it is there but cannot be read: a folder, a pipe, a link loop, an
// I/O error. Never waits on a pipe and never throws.
std::optional<QByteArray> readBytes(const QString& file)
{
    std::string data;
    int error = 0;
    if (!files::readRegularFile(files::toPath(file), data, kMaxFileBytes, &error))
        return error == ENOENT || error == ENOTDIR ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

Encoding detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16Be;
    return Encoding::Utf8;
}

// Splits on "\n", keeping a preceding "\r" as part of the ending.
template <typename Text, typename Push>
void splitLines(const Text& all, Push push)
{
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = all.size();
        qsizetype bodyEnd = end;
        if (bodyEnd > start && all.at(bodyEnd - 1) == '\r')
            --bodyEnd;
        push(all.mid(start, bodyEnd - start), last ? Text() : all.mid(bodyEnd, end + 1 - bodyEnd));
        start = end + 1;
    }
}

// Only the file's own byte-order mark (taken off before decoding) marks the
// encoding. A U+FEFF that starts a line, or follows the mark, is text: a
// decoder that dropped it would make a line written as "\uFEFF;key=" read
// as a comment, and the entry would never be found.
constexpr QStringConverter::Flags kDecodeFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

Document parse(const QByteArray& bytes)
{
    Document doc;
    doc.encoding = detectEncoding(bytes);
    if (doc.encoding == Encoding::Utf8 || doc.encoding == Encoding::Utf8Bom) {
        const QByteArray body = doc.encoding == Encoding::Utf8Bom ? bytes.mid(3) : bytes;
        QStringDecoder decode(QStringConverter::Utf8, kDecodeFlags);
        splitLines(body, [&](const QByteArray& raw, const QByteArray& ending) {
            doc.lines.push_back({raw, decode(raw), ending});
        });
    } else {
        QByteArray body = bytes.mid(2);
        if (body.size() % 2)
            body.chop(1);  // a truncated file ends in half a character
        QStringDecoder decode(doc.encoding == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                              kDecodeFlags);
        const QString text = decode(body);
        splitLines(text, [&](const QString& line, const QString& ending) {
            doc.lines.push_back({{}, line, ending.toLatin1()});
        });
    }
    for (const Line& line : doc.lines) {
        if (!line.ending.isEmpty()) {
            doc.newline = line.ending;
            break;
        }
    }
    return doc;
}

// The file as a document; nothing when it is there but unreadable.
std::optional<Document> load(const QString& file)
{
    const auto bytes = readBytes(file);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

// Section name of a header line, or nothing when the line is not a header.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    qsizetype close = t.indexOf(u']');
    if (close < 0)
        close = t.size();
    return t.mid(1, close - 1).trimmed();
}

bool isEntry(const QString& trimmed)
{
    return !trimmed.isEmpty() && !trimmed.startsWith(u';');
}

QString entryKey(const QString& trimmed)
{
    const qsizetype eq = trimmed.indexOf(u'=');
    return (eq < 0 ? trimmed : trimmed.left(eq)).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [first, last) of the body of the first section named `section`.
std::optional<std::pair<size_t, size_t>> findSection(const Document& doc, const QString& section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionName(doc.lines[i].text);
        if (!name || !sameName(*name, section.trimmed()))
            continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && !sectionName(doc.lines[end].text))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const Document& doc, std::pair<size_t, size_t> range, const QString& key)
{
    for (size_t i = range.first; i < range.second; ++i) {
        const QString t = doc.lines[i].text.trimmed();
        if (isEntry(t) && sameName(entryKey(t), key.trimmed()))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> findValue(const QString& section, const QString& key, const QString& file)
{
    const Document doc = load(file).value_or(Document{});
    const auto range = findSection(doc, section);
    if (!range)
        return std::nullopt;
    const auto index = findKey(doc, *range, key);
    if (!index)
        return std::nullopt;
    const QString t = doc.lines[*index].text.trimmed();
    const qsizetype eq = t.indexOf(u'=');
    QString value = eq < 0 ? QString() : t.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString cut(const QString& text, int bufferChars)
{
    if (bufferChars <= 0)
        return {};
    return text.left(bufferChars - 1);
}

QByteArray serialize(const Document& doc)
{
    if (doc.encoding == Encoding::Utf8 || doc.encoding == Encoding::Utf8Bom) {
        QByteArray out = doc.encoding == Encoding::Utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const Line& line : doc.lines) {
            out += line.modified ? line.text.toUtf8() : line.raw;
            out += line.ending;
        }
        return out;
    }
    QString text;
    for (const Line& line : doc.lines)
        text += line.text + QString::fromLatin1(line.ending);
    const bool le = doc.encoding == Encoding::Utf16Le;
    QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(le ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encode(text));
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

// Names a line cannot hold as given: a "]" ends a section header early, an
// "=" splits a key in two, and a key starting with ";" or "[" would read as
// a comment or a section header. Storing them would report success for an
// entry that no read finds.
bool storableNames(const QString& section, const QString& key)
{
    const QString k = key.trimmed();
    return !section.contains(u']') && !k.contains(u'=') && !k.startsWith(u';') && !k.startsWith(u'[');
}

Line newLine(const QString& text, const QByteArray& ending)
{
    return Line{{}, text, ending, true};
}

}  // namespace

int readInt(const QString& section, const QString& key, int defaultValue, const QString& file)
{
    const auto value = findValue(section, key, file);
    if (!value)
        return defaultValue;
    long long n = 0;
    for (const QChar c : *value) {
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c.unicode() - u'0');
        if (n > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(n);
}

QString readString(const QString& section, const QString& key, const QString& defaultValue, int bufferChars,
                   const QString& file)
{
    return cut(findValue(section, key, file).value_or(defaultValue), bufferChars);
}

QStringList readSection(const QString& section, int bufferChars, const QString& file)
{
    QStringList entries;
    const Document doc = load(file).value_or(Document{});
    const auto range = findSection(doc, section);
    if (!range)
        return entries;
    qsizetype room = bufferChars - 1;  // one place for the final terminator
    for (size_t i = range->first; i < range->second && room > 1; ++i) {
        const QString t = doc.lines[i].text.trimmed();
        if (!isEntry(t))
            continue;
        const qsizetype eq = t.indexOf(u'=');
        const QString entry = eq < 0 ? t : t.left(eq).trimmed() + u'=' + t.mid(eq + 1).trimmed();
        const qsizetype take = std::min(entry.size(), room - 1);
        entries.append(entry.left(take));
        room -= take + 1;
        if (take < entry.size())
            break;
    }
    return entries;
}

bool writeString(const QString& section, const QString& key, const QString& value, const QString& file)
{
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || !storableNames(section, key))
        return false;
    // A file that is there but cannot be read is not rewritten: the
    // rewrite would hold only this one entry and lose all the others.
    const std::optional<Document> loaded = load(file);
    if (!loaded)
        return false;
    Document doc = *loaded;
    // New lines carry the names as reads compare them, so a second write of
    // the same value finds this line and leaves the file as it is.
    const QString entry = key.trimmed() + u'=' + value;
    const auto range = findSection(doc, section);
    if (!range) {
        if (!doc.lines.empty() && doc.lines.back().ending.isEmpty())
            doc.lines.back().ending = doc.newline;
        doc.lines.push_back(newLine(u'[' + section.trimmed() + u']', doc.newline));
        doc.lines.push_back(newLine(entry, doc.newline));
    } else if (const auto index = findKey(doc, *range, key)) {
        Line& line = doc.lines[*index];
        // Keep the key as the file spells it; only the value changes.
        line.text = entryKey(line.text.trimmed()) + u'=' + value;
        line.modified = true;
    } else {
        size_t at = range->second;
        while (at > range->first && doc.lines[at - 1].text.trimmed().isEmpty())
            --at;
        if (at > 0 && doc.lines[at - 1].ending.isEmpty())
            doc.lines[at - 1].ending = doc.newline;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), newLine(entry, doc.newline));
    }
    const QByteArray bytes = serialize(doc);
    return files::writeFileAtomically(files::toPath(file),
                                      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace platform::profile
