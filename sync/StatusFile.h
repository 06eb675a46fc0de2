#pragma once

#include <QDate>
#include <QString>
#include <filesystem>
#include <vector>

// status.json in the state folder: what staff see of a station, locally
// and, when pushed, in the central status folder.
namespace contentsync::statusfile {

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
    // Reading statistics: each of the last 30 days with any reading, oldest
    // first ("reading_days": [{"day", "openings", "seconds"}]).
    struct ReadingDay {
        QDate day;
        long long openings = 0;
        long long seconds = 0;
    };
    std::vector<ReadingDay> readingDays;
    // How the kiosk decodes and shows video ("software+xshm", "va+xvideo"):
    // what it last recorded in the state folder; empty until it has.
    QString videoPath;
};

// The day totals of the last `days` days (to today) from the kiosk's
// statistics file in `state`; none when there is no usable file.
std::vector<Status::ReadingDay> ReadingDays(const std::filesystem::path& state, int days = 30);

// The last status written; a missing or damaged file gives an empty one.
Status Read(const std::filesystem::path& file);

// Replaces the file in one step.
bool Write(const std::filesystem::path& file, const Status& status);

// The video path the kiosk recorded in the state folder `state` (its file
// "video-path"); empty when there is none or it does not look like one.
QString ReadVideoPath(const std::filesystem::path& state);

// The current time as staff read it in the file (UTC, ISO 8601).
QString Now();

}  // namespace contentsync::statusfile
