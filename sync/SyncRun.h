#pragma once

#include "sync/SyncConfig.h"

#include <filesystem>

// One run of the station's content sync, and the rollback. Both return the
// program's exit status: 0 done (or nothing to do), 1 failed; a failure
// leaves the shown generation as it was.
namespace contentsync::run {

struct Options {
    std::filesystem::path state;  // /var/lib/folivar or a test's folder
    settings::SyncConfig config;
};

int Sync(const Options& options);
int Rollback(const Options& options);

}  // namespace contentsync::run
