#pragma once

#include <QString>
#include <filesystem>

// The check a new generation passes before the kiosk is switched to it:
// the catalogue can read every category folder, the tree holds content of
// at least one category, and no temporary file of the transfer is left.
// An empty or unreadable source would otherwise wipe the station's content.
namespace contentsync::check {

struct Result {
    bool ok = false;
    QString reason;  // why it was refused
    long long items = 0;  // items the kiosk would list, newspapers included
};

// `root` is the new Storage tree; `tempFolder` the transfer's temporaries.
Result Check(const std::filesystem::path& root, const std::filesystem::path& tempFolder);

}  // namespace contentsync::check
