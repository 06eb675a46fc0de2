// folivar-fleet: the fleet page from the stations' status files.
//
//   folivar-fleet [--period MINUTES] STATUS_DIR OUT_DIR
//
// Reads every <host>.json in STATUS_DIR (the central status folder the
// stations push to) and writes OUT_DIR/index.html and OUT_DIR/fleet.css,
// each replaced in one step, so a web server never serves half a page.
// MINUTES is the stations' sync period (15 unless the timer was changed).
// Only the C++ standard library and the C library: it runs on any server.
#include "fleet/FleetPage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: folivar-fleet [--period MINUTES] STATUS_DIR OUT_DIR\n"
    "  writes OUT_DIR/index.html and OUT_DIR/fleet.css from STATUS_DIR/*.json\n"
    "  --period MINUTES  the stations' sync period (default 15); a station silent\n"
    "                    for three periods is shown as not reporting\n";

// A status file is small; a larger one is not read whole.
constexpr std::uintmax_t kMaxStatusBytes = 1 << 20;

bool WriteAtomically(const fs::path& target, const std::string& bytes)
{
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0 && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    long long periodMinutes = 15;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--period" && i + 1 < argc) {
            char* end = nullptr;
            periodMinutes = std::strtoll(argv[++i], &end, 10);
            if (!end || *end || periodMinutes < 1 || periodMinutes > 7 * 24 * 60) {
                std::fputs("folivar-fleet: --period takes whole minutes from 1 to 10080\n", stderr);
                return 2;
            }
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path statusDir = paths[0], outDir = paths[1];
    std::error_code ec;
    if (!fs::is_directory(statusDir, ec)) {
        std::fprintf(stderr, "folivar-fleet: %s is not a folder\n", statusDir.c_str());
        return 1;
    }
    fs::create_directories(outDir, ec);

    const std::time_t now = std::time(nullptr);
    std::vector<fleet::Station> stations;
    for (fs::directory_iterator it(statusDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        const std::string name = file.filename().string();
        if (file.extension() != ".json" || name.front() == '.')
            continue;
        std::error_code typeError;
        // Only plain files: a link or a pipe in a folder stations write to is not followed.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        std::string text;
        const std::uintmax_t size = it->file_size(typeError);
        if (typeError || size > kMaxStatusBytes) {
            fleet::Station st;
            st.file = name;
            st.host = name.substr(0, name.size() - 5);
            st.health = fleet::Health::Unreadable;
            st.problem = typeError ? "无法读取文件" : "文件过大";
            stations.push_back(st);
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in && !in.eof()) {
            fleet::Station st;
            st.file = name;
            st.host = name.substr(0, name.size() - 5);
            st.health = fleet::Health::Unreadable;
            st.problem = "无法读取文件";
            stations.push_back(st);
            continue;
        }
        stations.push_back(fleet::ReadStation(name, bytes.str(), now, periodMinutes * 60));
    }
    if (ec) {
        std::fprintf(stderr, "folivar-fleet: cannot list %s: %s\n", statusDir.c_str(), ec.message().c_str());
        return 1;
    }
    fleet::SortByTrouble(stations);

    if (!WriteAtomically(outDir / "fleet.css", fleet::StyleSheet())
        || !WriteAtomically(outDir / "index.html", fleet::RenderHtml(stations, now, periodMinutes * 60))) {
        std::fprintf(stderr, "folivar-fleet: cannot write into %s: %s\n", outDir.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
