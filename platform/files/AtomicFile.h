#pragma once

#include <filesystem>
#include <string_view>

namespace platform::files {

// Replaces the file at `target` with `bytes` so that a crash or power cut at
// any moment leaves either the old or the new content, never half of one:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over the target. A symbolic link is
// followed, so the file it names is replaced and the link stays.
// Returns false (and leaves the target untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Test seam: the rename step, normally ::rename. Pass nullptr to restore.
using RenameFunction = int (*)(const char* from, const char* to);
void setRenameFunctionForTesting(RenameFunction rename);

}  // namespace platform::files
