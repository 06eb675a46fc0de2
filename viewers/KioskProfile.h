#pragma once

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace folivar::viewers {

// What the pages of a profile may reach.
enum class Reach {
    Anywhere,   // the web browser: local pages and, online, web addresses
    LocalOnly,  // the animation player: file:, data:, blob: and about: only
};

// An off-the-record profile for one viewer: nothing a visitor does (cookies,
// logins, history, cache) outlives the viewer, and every download is refused,
// so a page can never put a file on the kiosk's disk or open a save dialog.
std::unique_ptr<QWebEngineProfile> MakeKioskProfile(Reach reach);

// Settings every kiosk web view shares: no context menu (it offers "save",
// "inspect" and "view source"), pages may ask for new windows (the owner turns
// them into navigations of the same view), no full-screen escape, no
// clipboard access, the built-in PDF viewer instead of a download.
void LockDownView(QWebEngineView* pView);

} // namespace folivar::viewers
