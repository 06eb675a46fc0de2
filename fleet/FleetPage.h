#pragma once

#include <ctime>
#include <string>
#include <vector>

// The fleet page: one row per station from its status file, the stations in
// trouble first. A station counts as not reporting when its last report
// (its newest sync or failure) is older than three sync periods, whatever
// that report said; a file that cannot be read is listed as unreadable.
namespace fleet {

enum class Health { Unreadable, NotReporting, Failing, Ok };

struct Station {
    std::string file;  // the status file's name
    Health health = Health::Ok;
    std::string problem;  // why it is unreadable
    std::string host;
    std::string version;
    long long generation = 0;
    std::string generationTime;
    std::string lastSuccess;
    std::string lastFailure;
    std::string lastFailureReason;
    std::string videoPath;  // the video decode path, once the station reports it
    long long readingDays = 0;  // days with reading among those reported
    long long openings = 0;  // over the reported days (the last 30)
    long long seconds = 0;
    std::time_t lastReport = 0;  // 0: none
};

// "2026-03-02T10:00:00Z" (the status files' UTC times) as a time; 0 when
// the text is not such a time.
std::time_t ParseTime(const std::string& iso);

// One status file's text, judged at `now` with sync period `periodSeconds`.
Station ReadStation(const std::string& fileName, const std::string& text, std::time_t now, long long periodSeconds);

// Trouble first (unreadable, not reporting, failing, fine), then by host.
void SortByTrouble(std::vector<Station>& stations);

// The page and its style sheet.
std::string RenderHtml(const std::vector<Station>& stations, std::time_t now, long long periodSeconds);
const std::string& StyleSheet();

// Escapes text for HTML element content and attribute values.
std::string Escape(const std::string& text);

}  // namespace fleet
