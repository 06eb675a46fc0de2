#include "admin/PasswordFile.h"

#include "platform/files/FileIo.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <cerrno>

namespace admin {

PasswordFile ReadPasswordFirstLine(const std::filesystem::path& file, QByteArray& line)
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(file, ec);
    if (st.type() == std::filesystem::file_type::not_found)
        return PasswordFile::Missing;
    if (ec)
        return PasswordFile::Unreadable;
    // Only a regular file is read, and never waited for (a pipe is refused).
    int error = 0;
    const platform::files::FileDescriptor in = platform::files::openRegularFile(file, &error);
    if (!in.valid())
        return error == ENOENT && !std::filesystem::is_symlink(file, ec) ? PasswordFile::Missing
                                                                         : PasswordFile::Unreadable;
    line.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = platform::files::readAll(in.get(), buffer, sizeof buffer);
        if (n < 0)
            return PasswordFile::Unreadable;
        const char* end = std::find(buffer, buffer + n, '\n');
        line.append(buffer, end - buffer);
        if (end != buffer + n || size_t(n) < sizeof buffer)
            break;
    }
    if (line.startsWith("\xEF\xBB\xBF"))  // byte-order mark of an editor's UTF-8 file
        line.remove(0, 3);
    if (line.endsWith('\r'))  // a file written with Windows line ends
        line.chop(1);
    return PasswordFile::Read;
}

}  // namespace admin
