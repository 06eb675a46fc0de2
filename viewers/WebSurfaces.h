#pragma once

#include <QList>
#include <QPointer>

class QWidget;

namespace viewers {

// The web engine makes a drawing container (a hidden top-level quick widget
// holding a screenful of pixels) for every page surface it prepares, and
// keeps those it never put into a view for the process's whole life, even
// after their page is deleted: about two a visitor in the kiosk.
//
// Taken when a visitor's session is retired, before the next session's first
// page exists, the list holds only containers of the pages on their way out.
// Delete them once those pages are gone.
QList<QPointer<QWidget>> UnboundWebSurfaces();
void DeleteWebSurfaces(const QList<QPointer<QWidget>>& surfaces);

}  // namespace viewers
