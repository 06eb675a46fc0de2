#pragma once

#include "viewers/NavigationPolicy.h"

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace viewers {

// An off-the-record profile for one viewer: nothing a visitor does (cookies,
// logins, history, cache) outlives the viewer, and every download is refused,
// so a page can never put a file on the kiosk's disk or open a save dialog.
// Every request its pages make (frames, images, scripts, fetch, XHR) is held
// to `rules`; a refused one fails as a network error would.
std::unique_ptr<QWebEngineProfile> MakeKioskProfile(const Confinement& rules);

// Settings every kiosk web view shares: no context menu (it offers "save",
// "inspect" and "view source"), pages may ask for new windows (the owner turns
// them into navigations of the same view), no full-screen escape, no
// clipboard access, the built-in PDF viewer instead of a download, no
// address ever handed to another program of the desktop, and no link or
// picture dragged out of a page. The view's page must be set.
void LockDownView(QWebEngineView* pView);

}  // namespace viewers
