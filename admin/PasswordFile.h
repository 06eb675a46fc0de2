#pragma once

#include <QByteArray>
#include <filesystem>

namespace admin {

enum class PasswordFile { Missing, Read, Unreadable };

// The first line of the password file, without its line end, a leading
// UTF-8 byte-order mark or a trailing "\r". Only a file that is not there at
// all means "no password"; one that is there but cannot be read (a folder, a
// broken link, an I/O error) is unreadable.
PasswordFile ReadPasswordFirstLine(const std::filesystem::path& file, QByteArray& line);

}  // namespace admin
