#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform::files {

// A new file being written for `target`, which no other program sees until
// publish() puts it in place whole. Where the file system allows it the
// file has no name at all while it is written (O_TMPFILE), so a crash or a
// kill leaves nothing behind; elsewhere, and for the brief moment between
// naming and renaming, it carries a hidden temporary name
// ".<target name>.<tag>-XXXXXX" next to the target, which
// removeStaleTemporaries() recognises.
class PendingFile {
public:
    // `tag` is a short word ("tmp", "copy") naming what writes the file.
    PendingFile(const std::filesystem::path& target, const char* tag, mode_t mode);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when the file could not be created; error() tells why.
    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_nError; }

    // Flushes the file to disk and puts it in place of the target in one
    // step (the old target stays whole until then). False, with error()
    // set, when that fails; the target is then untouched and nothing is
    // left behind. `bFlush` false skips the flush (caches that can be made
    // again).
    bool publish(bool bFlush = true);

    // Test seam: the rename step, normally ::rename. nullptr restores it.
    using RenameFunction = int (*)(const char* from, const char* to);
    static void setRenameFunction(RenameFunction rename);

private:
    bool nameTemporary();
    bool fail(int error);

    std::filesystem::path m_target;
    std::string m_strTag;
    std::string m_strTempPath;  // the hidden name while one exists
    int m_fd = -1;
    int m_nError = 0;
    bool m_bAnonymous = false;
};

// Whether `name` is a temporary name PendingFile gives.
bool isPendingFileName(const std::string& name);

// Removes the temporaries a killed writer left under `root` (in every
// folder below it, links not followed). Only regular files named as
// PendingFile names them are removed. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& root);

}  // namespace platform::files
