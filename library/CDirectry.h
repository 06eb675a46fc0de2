#pragma once

#include <QString>

class QWidget;

namespace _FILE {

// One folder path and the few folder operations the upload page needs:
// validating the path, creating the folder, testing whether it exists and
// copying the whole folder into another folder with a progress window.
// Invalid paths are reported to the user with message boxes.
class CDirectry {
public:
    // Operation codes of ShellFileOperation.
    enum Operation : unsigned {
        FO_MOVE = 1,
        FO_COPY = 2,
        FO_DELETE = 3,
        FO_RENAME = 4,
    };

    // Sets the path through SetDirPath, so an invalid one is reported.
    explicit CDirectry(const QString& path);
    virtual ~CDirectry();
    CDirectry(const CDirectry&) = delete;
    CDirectry& operator=(const CDirectry&) = delete;

    // Sets the path and returns the previous one. An invalid path is
    // refused (with CheckDirPath's message) and the previous path stays.
    QString SetDirPath(const QString& path);

    // True when the path is valid: not empty, and no "." except as its
    // first character. Otherwise shows a message box and returns false.
    bool CheckDirPath();

    // Creates the folder (the last level only). False when the path is
    // invalid or the folder cannot be created (it exists, or a parent is
    // missing).
    bool CreateDir();

    // Whether the folder exists, tested by trying to create it: a folder
    // that could be created did not exist and is removed again. A path that
    // cannot be created for any other reason counts as existing.
    bool IsExisting();

    // Copies `from` (a folder or a file) into the folder `to`, so that it
    // arrives as `to`/<name of from>, replacing files of the same name
    // without asking and showing a progress window. `to` is created when
    // missing. Only FO_COPY is supported; other codes return false.
    bool ShellFileOperation(const QString& from, unsigned operation, const QString& to);

    // Copies this folder with everything in it into `destination`.
    bool CopyTo(const QString& destination);

    const QString& DirPath() const { return m_strDirPath; }

    // The window that owns the progress and message windows (optional).
    void SetOwner(QWidget* owner) { m_pOwner = owner; }

private:
    QString m_strDirPath;
    QWidget* m_pOwner = nullptr;
};

}  // namespace _FILE
