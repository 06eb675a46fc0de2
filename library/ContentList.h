#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace library {

// One row of a category folder as the content tree lists it: a folder that
// holds something to open, or a file.
struct ContentEntry {
    QString name;  // the exact name on disk, for paths
    QString path;  // the full path of a file; empty for a folder
    std::vector<ContentEntry> children;  // a folder's entries, in scan order

    bool IsFolder() const { return path.isEmpty(); }
};

// What one category folder holds, read from the file system without any
// widget: the folders that lead to a matching file, the files themselves
// where the category lists them, and the files' full paths in scan order,
// which is also the video playlist.
class CContentList {
public:
    // Reads `folder` afresh. A folder is kept only when a file below it
    // matches one of `extensions`; files are listed only with `listFiles`
    // (picture albums are folders). A folder reached again through a link
    // is read once. A missing folder gives an empty list.
    void Scan(const QString& folder, const QStringList& extensions, bool listFiles);
    void Clear();

    const std::vector<ContentEntry>& Entries() const { return m_arrEntries; }
    // Full paths of the listed files, in scan order.
    const QStringList& Files() const { return m_arrPaths; }

    // The position in Files() after the file whose path contains `current`
    // (leading dots and separators dropped; after the last comes the
    // first); -1 when no file matches.
    qsizetype NextIndex(QString current) const;

    // The video started last: the one the next end of playback moves on from.
    const QString& LastVideo() const { return m_strLastVideo; }
    void SetLastVideo(const QString& path) { m_strLastVideo = path; }

private:
    QStringList m_arrPaths;
    std::vector<ContentEntry> m_arrEntries;
    QString m_strLastVideo;
};

}  // namespace library
