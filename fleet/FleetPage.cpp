/*
 * Turns the text of station status files into an HTML status table. ReadStation parses one file
 * and settles its health from the newer of its two sync times, SortByTrouble puts the worst first,
 * and RenderHtml counts the states and writes one row per station in the order given, so sorting
 * has to come before rendering. Pass the same now and periodSeconds to ReadStation and RenderHtml,
 * or the limit and ages printed will not match the states shown. The row classes are the selectors
 * used in StyleSheet.
 */
#include "fleet/FleetPage.h"

#include "fleet/Json.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace fleet {
namespace {

// A report this many sync periods old means the station stopped reporting.
constexpr long long kStalePeriods = 3;

// Each unit is rounded down, so 119 s reads as 1 minute. Hours run up to 48, so 25 hours is still
// given in hours and 172800 s is the first value shown as 2 days. An unset time gives an empty
// string.
std::string Age(std::time_t then, std::time_t now)
{
    if (then <= 0)
        return {};
    const long long s = static_cast<long long>(now - then);
    if (s < 0)
        return "时间在未来";
    if (s < 60)
        return "刚刚";
    if (s < 3600)
        return std::to_string(s / 60) + " 分钟前";
    if (s < 48 * 3600)
        return std::to_string(s / 3600) + " 小时前";
    return std::to_string(s / 86400) + " 天前";
}

// "2026-03-02 10:00 UTC (3 分钟前)", or "—".
std::string When(const std::string& iso, std::time_t now)
{
    // A time that does not parse is shown as it was written, escaped, so an odd value stays
    // visible. The result is markup already and must not be escaped again by the caller.
    const std::time_t t = ParseTime(iso);
    if (t == 0)
        return iso.empty() ? "—" : Escape(iso);
    char text[40];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return std::string(text) + "<br><span class=\"age\">" + Age(t, now) + "</span>";
}

std::string Duration(long long seconds)
{
    // Total minutes are reduced to those within the hour: 3725 s is 1 hour and 62 % 60 = 2
    // minutes. Left-over seconds are dropped.
    const long long h = seconds / 3600, m = seconds / 60 % 60;
    return h > 0 ? std::to_string(h) + " 小时 " + std::to_string(m) + " 分" : std::to_string(m) + " 分";
}

// These names must match the tr and .pill selectors in StyleSheet and the pills that RenderHtml
// spells out, or the state loses its colour.
const char* HealthClass(Health h)
{
    switch (h) {
    case Health::Unreadable: return "unreadable";
    case Health::NotReporting: return "not-reporting";
    case Health::Failing: return "failing";
    case Health::Ok: return "ok";
    }
    return "ok";
}

const char* HealthText(Health h)
{
    switch (h) {
    case Health::Unreadable: return "无法读取";
    case Health::NotReporting: return "未报告";
    case Health::Failing: return "同步失败";
    case Health::Ok: return "正常";
    }
    return "";
}

}  // namespace

std::time_t ParseTime(const std::string& iso)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // All seven conversions must succeed and the last must be 'Z', so a numeric offset or
    // fractional seconds are refused: "10:00:00.5Z" puts '.' into z.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 || z != 'Z')
        return 0;
    // Second 60 is let through for leap seconds.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return 0;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, so the server's time zone does not shift the ages.
    return timegm(&tm);
}

Station ReadStation(const std::string& fileName, const std::string& text, std::time_t now, long long periodSeconds)
{
    Station st;
    st.file = fileName;
    // Set before parsing so that an unreadable file still gets a name in the table: "kiosk1.json"
    // becomes "kiosk1". A non-empty "host" member replaces it further down.
    st.host = fileName.size() > 5 ? fileName.substr(0, fileName.size() - 5) : fileName;  // "<host>.json"
    JsonValue root;
    std::string error;
    if (!ParseJson(text, root, error)) {
        st.health = Health::Unreadable;
        st.problem = "不是有效的 JSON：" + error;
        return st;
    }
    // Valid JSON of another kind, such as a bare array, has no members to read.
    if (root.type != JsonValue::Type::Object) {
        st.health = Health::Unreadable;
        st.problem = "不是状态对象";
        return st;
    }
    if (const std::string host = root.String("host"); !host.empty())
        st.host = host;
    // Members that are missing or of the wrong type come back as empty text or 0, so an incomplete
    // report still yields a row.
    st.version = root.String("version");
    st.generation = root.Integer("generation");
    st.generationTime = root.String("generation_time");
    st.lastSuccess = root.String("last_success");
    st.lastFailure = root.String("last_failure");
    st.lastFailureReason = root.String("last_failure_reason");
    st.videoPath = root.String("video_decode_path");
    // Without an array the totals stay 0 and the row shows a dash. An entry that is not an object
    // still counts as a day but adds nothing to the sums.
    if (const JsonValue* days = root.Find("reading_days"); days && days->type == JsonValue::Type::Array) {
        for (const JsonValue& day : days->items) {
            ++st.readingDays;
            st.openings += day.Integer("openings");
            st.seconds += day.Integer("seconds");
        }
    }
    const std::time_t success = ParseTime(st.lastSuccess), failure = ParseTime(st.lastFailure);
    st.lastReport = std::max(success, failure);
    // Age is judged before the kind of report. With a period of 600 s, a report 1800 s old still
    // counts and one 1801 s old does not. Equal success and failure times count as Ok.
    if (st.lastReport == 0 || now - st.lastReport > kStalePeriods * periodSeconds)
        st.health = Health::NotReporting;
    else if (failure > success)
        st.health = Health::Failing;
    else
        st.health = Health::Ok;
    return st;
}

void SortByTrouble(std::vector<Station>& stations)
{
    // Health declares its values from worst to best, and this comparison relies on that order;
    // moving an enumerator reorders the page. The file name settles equal hosts.
    std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) {
        return std::tie(a.health, a.host, a.file) < std::tie(b.health, b.host, b.file);
    });
}

std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each input byte is looked at once, so the '&' of an entity just written is not escaped
    // again. Bytes of multi-byte UTF-8 characters never equal these ASCII characters and pass
    // through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string RenderHtml(const std::vector<Station>& stations, std::time_t now, long long periodSeconds)
{
    // Indexed by the numeric value of Health, so a new enumerator needs a fifth slot here as well
    // as a pill below.
    int counts[4] = {};
    for (const Station& s : stations)
        ++counts[int(s.health)];
    char made[40];
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(made, sizeof made, "%Y-%m-%d %H:%M UTC", &tm);

    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<title>Folivar 终端状态</title>\n<link rel=\"stylesheet\" href=\"fleet.css\">\n</head>\n<body>\n";
    h += "<header>\n<h1>Folivar 终端状态</h1>\n<p class=\"summary\">";
    h += std::to_string(stations.size()) + " 台终端：";
    h += "<span class=\"pill ok\">正常 " + std::to_string(counts[int(Health::Ok)]) + "</span> ";
    h += "<span class=\"pill failing\">同步失败 " + std::to_string(counts[int(Health::Failing)]) + "</span> ";
    h += "<span class=\"pill not-reporting\">未报告 " + std::to_string(counts[int(Health::NotReporting)]) + "</span> ";
    h += "<span class=\"pill unreadable\">无法读取 " + std::to_string(counts[int(Health::Unreadable)]) + "</span>";
    // A period of 900 s prints 3 * 900 / 60 = 45 minutes. The words after the number say "three
    // periods" literally and have to change along with kStalePeriods.
    h += "</p>\n<p class=\"made\">生成于 " + std::string(made) + "。超过 "
         + std::to_string(kStalePeriods * periodSeconds / 60)
         + " 分钟（三个同步周期）没有报告的终端显示为未报告。</p>\n";
    h += "</header>\n<main>\n<table>\n<thead>\n<tr>";
    for (const char* head :
         {"状态", "终端", "版本", "显示的内容", "最近成功同步", "最近失败", "视频解码", "最近30天阅读"})
        h += std::string("<th>") + head + "</th>";
    h += "</tr>\n</thead>\n<tbody>\n";
    for (const Station& s : stations) {
        h += std::string("<tr class=\"") + HealthClass(s.health) + "\">";
        h += std::string("<td class=\"state\">") + HealthText(s.health) + "</td>";
        h += "<td class=\"host\">" + Escape(s.host) + "</td>";
        // ReadStation filled in no report fields for such a file, so a single cell spans the six
        // columns left after state and host.
        if (s.health == Health::Unreadable) {
            h += "<td colspan=\"6\" class=\"problem\">" + Escape(s.file) + "：" + Escape(s.problem) + "</td></tr>\n";
            continue;
        }
        h += "<td>" + (s.version.empty() ? std::string("—") : Escape(s.version)) + "</td>";
        h += "<td>"
             + (s.generation > 0 ? "第 " + std::to_string(s.generation) + " 代<br><span class=\"age\">"
                                       + Age(ParseTime(s.generationTime), now) + "</span>"
                                 : std::string("—"))
             + "</td>";
        h += "<td>" + When(s.lastSuccess, now) + "</td>";
        h += "<td>" + When(s.lastFailure, now);
        if (!s.lastFailureReason.empty())
            h += "<br><span class=\"reason\">" + Escape(s.lastFailureReason) + "</span>";
        h += "</td>";
        h += "<td>" + (s.videoPath.empty() ? std::string("<span class=\"age\">尚未报告</span>") : Escape(s.videoPath))
             + "</td>";
        // Tests the days rather than the openings, so a station that reported days without any use
        // shows 0 and one that reported no days shows a dash.
        h += "<td>"
             + (s.readingDays > 0
                    ? std::to_string(s.openings) + " 次<br><span class=\"age\">" + Duration(s.seconds) + "</span>"
                    : std::string("—"))
             + "</td>";
        h += "</tr>\n";
    }
    h += "</tbody>\n</table>\n</main>\n</body>\n</html>\n";
    return h;
}

const std::string& StyleSheet()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The page links to it as fleet.css and needs this text under that name beside it.
    static const std::string css = R"(/* The fleet page: plain, readable from across a room, no outside fonts. */
body { margin: 0; font-family: "Noto Sans CJK SC", "Noto Sans", sans-serif; background: #f5f0e6; color: #1f2a2c; }
header { background: #235b64; color: #f5f0e6; padding: 16px 24px; }
h1 { margin: 0 0 8px 0; font-size: 26px; }
.summary, .made { margin: 4px 0; font-size: 15px; }
.pill { display: inline-block; padding: 2px 10px; border-radius: 10px; margin-right: 6px; color: #fff; }
main { padding: 16px 24px; }
table { border-collapse: collapse; width: 100%; background: #fffdf8; font-size: 15px; }
th { text-align: left; background: #e9e1d0; padding: 8px 10px; border-bottom: 2px solid #c89b4a; }
td { padding: 8px 10px; border-bottom: 1px solid #e2d8c4; vertical-align: top; }
td.state { font-weight: bold; color: #fff; white-space: nowrap; width: 6em; }
td.host { font-weight: bold; }
.age { color: #5c6b6d; font-size: 13px; }
.reason { color: #8a3b12; font-size: 13px; }
tr.ok td.state, .pill.ok { background: #2e7d32; }
tr.failing td.state, .pill.failing { background: #e08a00; }
tr.failing { background: #fff4e0; }
tr.not-reporting td.state, .pill.not-reporting { background: #c62828; }
tr.not-reporting { background: #fde3e3; }
tr.unreadable td.state, .pill.unreadable { background: #5e35b1; }
tr.unreadable { background: #eee8f8; }
td.problem { color: #4a2a8a; }
)";
    return css;
}

}  // namespace fleet
