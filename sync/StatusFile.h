#pragma once

#include <QString>
#include <filesystem>

// status.json in the state folder: what staff see of a station, locally
// and, when pushed, in the central status folder.
namespace statusfile {

struct Status {
    QString host;
    QString version;
    long long generation = 0;  // the shown generation; 0 before the first
    QString generationTime;  // when that generation was taken from the source
    QString lastSuccess;
    QString lastFailure;
    QString lastFailureReason;
    long long filesChanged = 0;  // of the last successful sync
    long long bytesChanged = 0;
};

// The last status written; a missing or damaged file gives an empty one.
Status Read(const std::filesystem::path& file);

// Replaces the file in one step.
bool Write(const std::filesystem::path& file, const Status& status);

// The current time as staff read it in the file (UTC, ISO 8601).
QString Now();

}  // namespace statusfile
