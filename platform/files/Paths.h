#pragma once

#include <QString>
#include <filesystem>

namespace platform::files {

// The folder of the running executable, without a trailing separator.
// Computed afresh at each call, as callers expect.
QString programFolder();

// The process's current directory; empty when it cannot be read.
QString currentDirectory();

// Linux file names are bytes, not text. These two convert between a path and
// the program's strings without losing anything: valid UTF-8 becomes its
// characters, and every byte that is not part of valid UTF-8 becomes the lone
// surrogate U+DC80 + byte, which fromPath() turns back into the same byte.
// So a file whose name is not UTF-8 can be listed, shown and opened again.
QString fromPath(const std::filesystem::path& path);
std::filesystem::path toPath(const QString& text);

// A name fit for display: escaped bytes are shown as U+FFFD.
QString displayName(const QString& text);

}  // namespace platform::files
