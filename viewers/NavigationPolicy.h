#pragma once

#include <QString>

#include <filesystem>

class QUrl;

namespace viewers {

// What the pages of one kiosk web view may reach. Every navigation (main
// frame, sub-frame, new window, redirect, form post, history step, address
// typed by the kiosk itself) and every resource a page loads is decided by
// MayReach below, so the browser and the animation player follow one rule.
struct Confinement {
    // Files inside this folder may be shown; nothing else on the disk.
    QString strStorage;
    // A second such folder (the animation player's own files); empty for none.
    QString strPlayer;
    // Web addresses (http:, https:; ws:, wss: for a page's own connections).
    bool bWeb = false;
};

// Who asks for the address.
enum class Frame {
    Main,  // the page itself: a link, a form, a redirect, a typed address
    Sub,  // a frame inside the page
    Resource,  // an image, script, style, fetch or XMLHttpRequest of a page
};

// Whether a page may reach `url`:
//  - file: only a regular file inside one of the confinement's folders, the
//    path taken as the engine takes it (dot segments removed) and then
//    resolved on the disk (symbolic links followed): never a folder, never a
//    file that a link inside the folder points out of it. A missing file
//    inside a folder may be asked for (the engine then shows its own "not
//    found" page, which shows nothing of the disk);
//  - http:, https: when the confinement allows the web (ws:, wss: as
//    resources only);
//  - about:blank anywhere, about:srcdoc, data: and blob: inside a page only;
//  - the web engine's own PDF viewer (an extension page showing a PDF that
//    was itself let through) and, as resources only, the styles and scripts
//    of the engine's own pages (chrome://resources);
//  - nothing else (mailto:, ftp:, view-source:, chrome:, javascript:,
//    schemes unknown to the engine…), so no address is ever handed to
//    another program.
// Safe to call from any thread.
bool MayReach(const QUrl& url, Frame frame, const Confinement& rules);

// Whether `file` names a regular file inside `folder`, both resolved on the
// disk (symbolic links followed; `folder` itself may be a link).
bool IsFileInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// The folder whose files the kiosk's pages may show: <program folder>/Storage
// unless set otherwise (tests run on folders of their own). Thread-safe.
QString StorageFolder();
void SetStorageFolder(const QString& strFolder);

// The browser's rules: Storage and the web.
Confinement BrowserConfinement();

}  // namespace viewers
