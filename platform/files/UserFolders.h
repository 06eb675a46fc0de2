#pragma once

#include <QStringList>

namespace platform::files {

// Where a USB stick or card of the user running the kiosk appears when the
// desktop mounts it: /media/<user> (Debian's automounters), then
// /run/media/<user> (udisks on other systems). Whether they exist is not
// checked.
QStringList RemovableMediaFolders();

// The user's home folder.
QString HomeFolder();

}  // namespace platform::files
