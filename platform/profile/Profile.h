#pragma once

#include <QString>
#include <QStringList>

// Reading and writing INI files as the kiosk's settings and newspaper list
// are kept: bracketed sections, one `key=value` entry per line, sections and
// keys compared without regard to letter case, the first match winning.
// Files are UTF-8; a UTF-16 file with a byte-order mark is read and written
// back in its own encoding. Every read opens the file afresh: there is no
// cache, so a change on disk is seen at the next read. A file that cannot be
// read (missing, a folder, a pipe, a broken link or link loop, an I/O error)
// reads as an empty file, so every read gives its default; no call throws or
// waits on a pipe.
namespace platform::profile {

// The integer value of `key`. A missing file, section or key gives
// `defaultValue`; a value that does not start with a decimal digit gives 0;
// otherwise the leading digits are read (saturating at INT_MAX).
int readInt(const QString& section, const QString& key, int defaultValue, const QString& file);

// The value of `key`, trimmed of surrounding blanks and of one pair of
// matching quotes, or `defaultValue` when it is missing; either is cut to
// `bufferChars` - 1 characters, as a caller's buffer of that size would be.
QString readString(const QString& section, const QString& key, const QString& defaultValue, int bufferChars,
                   const QString& file);

// Every entry of `section` in file order as `key=value` (lines without "="
// as they stand; blank and comment lines skipped). The entries, each with a
// terminator, and a final terminator share `bufferChars` characters: an
// entry that does not fit whole is cut and nothing after it is returned.
QStringList readSection(const QString& section, int bufferChars, const QString& file);

// Sets `key` in `section` to `value`, adding the section or the key when
// missing and keeping every other line as it was. The file is replaced
// atomically. False when the file cannot be written, when it is there but
// cannot be read (rewriting it would lose its other entries), when a name or
// the value holds a line break (which would turn one entry into several), or
// when a name could not be read back: a section name with "]", a key with
// "=" or one starting with ";" or "[". Section and key names are compared
// without their surrounding blanks, as the file's own names are.
bool writeString(const QString& section, const QString& key, const QString& value, const QString& file);

}  // namespace platform::profile
