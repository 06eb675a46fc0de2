#pragma once

#include <QString>
#include <chrono>
#include <thread>

namespace library {

class IFileTreeHost;

// The content tree's two loaders: a PDF document and a picture album are
// each loaded on a thread of their own, so the window never waits on a
// file. One load of a kind runs at a time; a second request while one runs
// is dropped, except that a PDF load past its time-out (a file on a
// stalled mount) is let go and replaced.
class CContentLoaders {
public:
    CContentLoaders() = default;
    // Waits for a load in progress, never past a PDF load's time-out.
    ~CContentLoaders();
    CContentLoaders(const CContentLoaders&) = delete;
    CContentLoaders& operator=(const CContentLoaders&) = delete;

    // Loads the PDF file `path` into the host's viewer, or the viewer's
    // current file again when `path` is a folder or no file.
    void LoadPdf(IFileTreeHost* host, QString path);
    // Rebuilds the host's picture wall from the album `folder`.
    void LoadPictures(IFileTreeHost* host, const QString& folder);

    // How long a PDF load may run before the next request replaces it
    // (10 s); the same for every tree.
    static void SetPdfLoadTimeout(std::chrono::milliseconds timeout);

private:
    // Kept only so the tree can wait for them when it goes: a loader still
    // running then would call into a destroyed window.
    std::thread m_pdfLoader;
    std::thread m_pictureLoader;
};

}  // namespace library
