#pragma once

#include <QString>

namespace library {

// What the content tree needs from the window that hosts it. The main
// window implements it and hands itself to the tree (SetHost); a tree
// without a host only lists content.
// Files and folders arrive as full paths under the content root.
class IFileTreeHost {
public:
    virtual ~IFileTreeHost() = default;

    // Repaints the whole window, background first.
    virtual void RepaintWindow() = 0;
    // Re-lays the browser when newspapers are shown.
    virtual void RefreshBrowser() = 0;
    // Whether newspapers open online (the application's online flag).
    virtual bool IsOnline() const = 0;

    virtual void BrowserNavigate(const QString& url) = 0;  // Navigate
    virtual void BrowserNavigate2(const QString& url) = 0;  // Navigate2

    // The PDF file shown now.
    virtual QString PdfSrc() const = 0;
    // Shows another PDF file. Called from a loader thread.
    virtual void PdfLoadFile(const QString& file) = 0;
    // Repaints the PDF viewer; any thread.
    virtual void InvalidatePdf() = 0;

    virtual QString FlashMovie() const = 0;
    // Destroys the Flash player's window and creates it again over the view.
    virtual void RecreateFlash() = 0;
    virtual void FlashLoadMovie(int layer, const QString& url) = 0;
    virtual void FlashPlay() = 0;

    // Plays a video file in the video view; false when the file cannot be
    // played (the view then shows its stopped state).
    virtual bool LoadVideo(const QString& file) = 0;
    // Rebuilds the picture wall from a folder. Called from a loader thread.
    virtual void ShowPictureFolder(const QString& folder) = 0;
};

}  // namespace library
