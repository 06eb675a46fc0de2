#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace platform::files {

// Replaces the file at `target` with `bytes` so that a crash or power cut at
// any moment leaves either the old or the new content, never half of one:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over the target. A symbolic link is
// followed, so the file it names is replaced and the link stays.
// Returns false (and leaves the target untouched) on any failure.
struct AtomicWriteOptions {
    // Flush the bytes to disk before the rename. A cache that can be made
    // again skips it: a crash still never shows half a file, only a power
    // cut may lose the newest entries.
    bool bFlush = true;
    // The permissions of a file that does not exist yet, narrowed by the
    // umask; a file being replaced keeps its own.
    mode_t newFileMode = 0644;
};
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options = {});

// Replaces `target` with a copy of the regular file `source` in the same
// way, streaming (the copy may be larger than memory). A file that did not
// exist gets the permissions of `source`. False, with the target
// untouched, when `source` is not a regular file or anything fails.
bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

// Test seam: the rename step, normally ::rename. Pass nullptr to restore.
using RenameFunction = int (*)(const char* from, const char* to);
void setRenameFunctionForTesting(RenameFunction rename);

}  // namespace platform::files
