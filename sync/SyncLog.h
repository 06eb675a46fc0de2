#pragma once

#include <QLoggingCategory>

// The sync program's log channel, "folivar.sync", one of the kiosk's
// folivar.* channels. Lines go to standard error with the journal's priority
// prefix (<3> error, <4> warning, <6> info), so the journal files them at
// the right level and a terminal still reads them.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace contentsync::logging {

// Installs the kiosk's prefixing message handler for the whole process.
void Install();

}  // namespace contentsync::logging
