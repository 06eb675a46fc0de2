/*
 * Converts between byte file names and QString, and finds the program and current folders.
 * fromPath() checks the bytes sequence by sequence and escapes those that are not valid UTF-8;
 * toPath() undoes the escapes. Both, like displayName(), rely on a lone surrogate from U+DC80 to
 * U+DCFF standing for one raw byte.
 */
#include "platform/files/Paths.h"

#include <cerrno>
#include <string>

namespace platform::files {
namespace {

// Stands for byte 0x80; byte 0xE9 becomes U+DCE9 and 0xFF becomes U+DCFF.
constexpr char16_t kEscapeBase = 0xDC80;

// Length of the valid UTF-8 sequence starting at s[i], or 0 if it is not one.
size_t validSequenceLength(const std::string& s, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t len = 0;
    char32_t cp = 0;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms. For C3 A9, `cp`
    // starts as 3 and ends as (3 << 6) | 0x29 = U+00E9.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is not valid; this also keeps the loop below
    // inside the string.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Reject overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    // The bytes ED B2 80 would decode to U+DC80 and be mistaken for an escape. Rejected here, they
    // are escaped one by one.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return len;
}

}  // namespace

QString programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return fromPath(exe.parent_path());
}

QString currentDirectory()
{
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return ec ? QString() : fromPath(cwd);
}

QString fromPath(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    QString out;
    // Enough for any name: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t len = validSequenceLength(bytes, i);
        if (len == 0) {
            out.append(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i]) - 0x80)));
            // Moves on by one byte only, since a valid sequence may start right after a bad one.
            ++i;
            continue;
        }
        out.append(QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(len)));
        i += len;
    }
    return out;
}

std::filesystem::path toPath(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    qsizetype start = 0;
    // Appends the ordinary text between the last escape and `end` as UTF-8. For "a", U+DCE9, "b"
    // the output is "a", the byte 0xE9, then "b".
    const auto flush = [&](qsizetype end) {
        if (end > start)
            bytes += text.mid(start, end - start).toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool lowSurrogate = u >= 0xDC00 && u <= 0xDFFF;
        // A low surrogate after a high one is half of a real character: U+1F480 is stored as D83D
        // DC80 and must not be read as the byte 0x80.
        const bool paired = lowSurrogate && i > 0 && text.at(i - 1).isHighSurrogate();
        if (u >= kEscapeBase && u <= 0xDCFF && !paired) {
            flush(i);
            bytes.push_back(static_cast<char>(u - kEscapeBase + 0x80));
            start = i + 1;
        }
    }
    flush(text.size());
    return std::filesystem::path(bytes);
}

// The original byte is gone from the result, so opening the file needs the unchanged string.
QString displayName(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        const bool paired = i > 0 && out.at(i - 1).isHighSurrogate();
        if (u >= kEscapeBase && u <= 0xDCFF && !paired)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

}  // namespace platform::files
