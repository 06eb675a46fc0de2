#include "sync/SyncLog.h"

#include "platform/log/Log.h"

Q_LOGGING_CATEGORY(lcSync, "folivar.sync")

namespace contentsync::logging {

void Install()
{
    // The kiosk's own handler: the same prefixed one-line records.
    platform::log::Install();
}

}  // namespace contentsync::logging
