#pragma once

// Crafting the things a careless content editor or a failing disk leaves
// in a kiosk's folders, and checking that they were survived.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace badinputs {

namespace fs = std::filesystem;

// What can stand on a name instead of the file that belongs there.
enum class Kind { Folder, Fifo, DanglingLink, LinkLoop };

inline const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Folder: return "folder";
    case Kind::Fifo: return "named pipe";
    case Kind::DanglingLink: return "dangling link";
    case Kind::LinkLoop: return "link loop";
    }
    return "?";
}

// Puts a `kind` at `file` (its folder is created).
inline void Make(Kind kind, const fs::path& file)
{
    fs::create_directories(file.parent_path());
    switch (kind) {
    case Kind::Folder: fs::create_directory(file); break;
    case Kind::Fifo: ::mkfifo(file.c_str(), 0644); break;
    case Kind::DanglingLink: fs::create_symlink(file.filename().string() + ".gone", file); break;
    case Kind::LinkLoop:
        fs::create_symlink(file.filename().string() + ".loop", file);
        fs::create_symlink(file.filename(), file.string() + ".loop");
        break;
    }
}

// Everything under `root` as "path -> type, size, modification time,
// link target", links not followed: two equal snapshots mean nothing was
// added, removed, replaced or written.
inline std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0)
        return out;
    out["."] = std::to_string(st.st_mode);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " "
                           + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(it->path(), ec).string();
        out[fs::relative(it->path(), root, ec).string()] = what;
    }
    return out;
}

// Ends the whole test program with a message when a step takes longer
// than `limit`: a step that hangs on a pipe would otherwise hold the test
// until the outer time-out, saying nothing about which step it was.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit) : m_what(std::move(what))
    {
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_bDone; })) {
                std::fprintf(stderr, "HUNG: %s did not finish within %lld s\n", m_what.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                ::_exit(3);
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread;
};

}  // namespace badinputs
