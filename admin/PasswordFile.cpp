#include "admin/PasswordFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace admin {
namespace {

struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

PasswordFile ReadPasswordFirstLine(const std::filesystem::path& file, QByteArray& line)
{
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(file, ec);
    if (st.type() == std::filesystem::file_type::not_found)
        return PasswordFile::Missing;
    if (ec)
        return PasswordFile::Unreadable;
    const FileDescriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0)
        return errno == ENOENT && !std::filesystem::is_symlink(file, ec) ? PasswordFile::Missing
                                                                           : PasswordFile::Unreadable;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return PasswordFile::Unreadable;
    line.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return PasswordFile::Unreadable;
        if (n == 0)
            break;
        const char* end = std::find(buffer, buffer + n, '\n');
        line.append(buffer, end - buffer);
        if (end != buffer + n)
            break;
    }
    if (line.startsWith("\xEF\xBB\xBF"))  // byte-order mark of an editor's UTF-8 file
        line.remove(0, 3);
    if (line.endsWith('\r'))  // a file written with Windows line ends
        line.chop(1);
    return PasswordFile::Read;
}

}  // namespace admin
