/*
 * Sets up both ends of a content transfer and reads the outcome back from disk. MakeContent and
 * Write fill the folder that RsyncDaemon serves, its url() goes into Station::Configure, and Start
 * or Sync then runs the program. Configure has to come first, because Start passes just the path
 * of the configuration file. A test then compares Listing of the source with Listing of storage(),
 * and asks Shown, Status and PartialWork what the run left behind.
 */
#pragma once

// What the sync tests share: a real rsync daemon on 127.0.0.1 as the
// central source, kiosk stations in temporary folders, and the real
// folivar-sync program run on them.

#include "common/EventWait.h"
#include "common/TempDir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace syncfixture {

namespace fs = std::filesystem;

inline void Write(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller starts a program that reads them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Read(const fs::path& file)
{
    return TempDir::read(file);
}

// Bytes that do not compress or repeat, so a transfer takes its full size.
inline std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The + 1 turns seed 0 into x = 1 instead of 0, a state the shifts could not leave. From 1 the
    // first round gives 270369, whose low byte is 33.
    unsigned x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

// Every file under `root` with its content (large ones by size), the
// station's local files and the status folder left out.
inline std::map<std::string, std::string> Listing(const fs::path& root,
                                                  const std::vector<std::string>& skip = {"set.ini", "status"})
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // relative() resolves links on both sides, so a root that is itself a link, as storage()
        // is after a sync, still gives paths like Article/guide.PDF.
        const std::string rel = fs::relative(it->path(), root).string();
        // Just the first path part counts: status/room-a.json is left out, Article/status/x.pdf
        // stays. Without a slash the whole name is compared.
        const std::string top = rel.substr(0, rel.find('/'));
        if (std::find(skip.begin(), skip.end(), top) != skip.end() || it->is_directory())
            continue;
        const auto size = it->file_size();
        // Above 65536 bytes, files of equal size compare as equal: 24 << 20 bytes become
        // size:25165824.
        files[rel] = size <= 65536 ? Read(it->path()) : "size:" + std::to_string(size);
    }
    return files;
}

inline std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    // The path names the main thread's list, so children started from other threads are missing.
    // For pid 0 or a process that is gone, the result is empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child;
    while (in >> child)
        children.push_back(child);
    return children;
}

// Binding to port 0 lets the kernel pick a free port. Closing the socket releases it, so another
// program can take it before the caller does; 0 means failure.
inline int FreeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

inline bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// An rsync daemon serving `root` as module "folivar", on 127.0.0.1 only.
class RsyncDaemon {
public:
    RsyncDaemon(const fs::path& root, const fs::path& work) : m_root(root)
    {
        fs::create_directories(root);
        fs::create_directories(work);
        const fs::path conf = work / "rsyncd.conf";
        // The module is writable because stations push their status files into it. A daemon run by
        // root would switch to another user without the explicit uid and gid.
        Write(conf, "use chroot = no\n"
                    "log file = " + (work / "rsyncd.log").string() + "\n"
                    "[folivar]\n"
                    "path = " + root.string() + "\n"
                    "read only = no\n"
                    "uid = " + std::to_string(::getuid()) + "\n"
                    "gid = " + std::to_string(::getgid()) + "\n");
        for (int attempt = 0; attempt < 5 && !m_running; ++attempt) {
            m_port = FreeLocalPort();
            m_process.start(QStringLiteral("rsync"),
                            {QStringLiteral("--daemon"), QStringLiteral("--no-detach"),
                             QStringLiteral("--address=127.0.0.1"), QStringLiteral("--port=%1").arg(m_port),
                             QStringLiteral("--config=") + QString::fromStdString(conf.string())});
            // A connection proves just that something listens on the port. The last state check
            // rejects the case where another program took it and rsync exited; the loop then tries
            // a new port.
            m_running = m_process.waitForStarted(10'000)
                        && eventwait::Poll([this] { return Accepts(m_port) || m_process.state() != QProcess::Running; },
                                           10'000, 20)
                        && m_process.state() == QProcess::Running;
            if (!m_running)
                Stop();
        }
    }
    ~RsyncDaemon() { Stop(); }
    RsyncDaemon(const RsyncDaemon&) = delete;
    RsyncDaemon& operator=(const RsyncDaemon&) = delete;

    bool running() const { return m_running; }
    std::string url() const { return "rsync://127.0.0.1:" + std::to_string(m_port) + "/folivar"; }
    const fs::path& root() const { return m_root; }

    // Cuts every connection being served, as a network that goes away does.
    void CutConnections()
    {
        // The daemon forks a child per connection, so this ends the transfers while the listening
        // parent stays up for the next sync.
        for (pid_t child : ChildrenOf(static_cast<pid_t>(m_process.processId())))
            ::kill(child, SIGKILL);
    }

private:
    void Stop()
    {
        // Children go first: once the parent is dead, they can no longer be found under its pid.
        CutConnections();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
        m_running = false;
    }

    fs::path m_root;
    QProcess m_process;
    int m_port = 0;
    bool m_running = false;
};

// One kiosk station: its state folder and configuration.
class Station {
public:
    Station(const fs::path& folder, const std::string& host) : m_folder(folder), m_host(host)
    {
        fs::create_directories(folder / "state");
    }

    fs::path state() const { return m_folder / "state"; }
    fs::path conf() const { return m_folder / "sync.conf"; }
    fs::path storage() const { return state() / "Storage"; }

    void Configure(const std::string& source, const std::string& extra = {})
    {
        // The whole file is replaced, so lines from an earlier extra are gone: Configure(url)
        // after a call with "bwlimit = 4000\n" lifts the limit. Each line in extra needs its own
        // newline.
        Write(conf(), "source = " + source + "\nhost = " + m_host + "\npush_status = yes\ntimeout = 20\n" + extra);
    }

    // The generation Storage names now ("" when none).
    std::string Shown() const
    {
        // With an error code, a missing Storage or a plain folder gives an empty path instead of
        // an exception.
        std::error_code ec;
        return fs::read_symlink(storage(), ec).string();
    }

    QJsonObject Status() const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(Read(state() / "status.json"))).object();
    }

    // Starts folivar-sync on this station.
    void Start(QProcess& process, const QStringList& extra = {}) const
    {
        process.setProgram(QString::fromLocal8Bit(qgetenv("FOLIVAR_BIN_DIR")) + QStringLiteral("/folivar-sync"));
        process.setArguments(QStringList{QStringLiteral("--config"), QString::fromStdString(conf().string()),
                                         QStringLiteral("--state"), QString::fromStdString(state().string())}
                             + extra);
        process.start();
        process.waitForStarted(10'000);
    }

    // Runs folivar-sync to its end; its exit status, or -1 when killed or late.
    int Sync(const QStringList& extra = {})
    {
        QProcess process;
        Start(process, extra);
        // Also false when the program did not start, so that case ends as -1 too.
        const bool done = process.waitForFinished(180'000);
        m_strLog = QString::fromUtf8(process.readAllStandardError()).toStdString();
        if (!done) {
            process.kill();
            process.waitForFinished();
        }
        // A program ended by a signal has finished, but not with NormalExit, so its exit code is
        // not used.
        return done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Filled by Sync() alone; after Start() the caller reads the error output from its own
    // QProcess.
    const std::string& log() const { return m_strLog; }

    // Entries of gen/ that belong to no complete generation.
    std::vector<std::string> PartialWork() const
    {
        std::vector<std::string> partial;
        // Throws when gen/ does not exist, so call this after a sync has created it.
        for (const auto& entry : fs::directory_iterator(state() / "gen")) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.')
                partial.push_back(name);
        }
        for (const char* link : {"Storage.new", "Previous.new"}) {
            // symlink_status looks at the link itself, so a leftover link whose target is gone
            // still counts.
            if (fs::exists(fs::symlink_status(state() / link)))
                partial.push_back(link);
        }
        return partial;
    }

private:
    fs::path m_folder;
    std::string m_host;
    std::string m_strLog;
};

// A small tree with content in every category the kiosk lists.
inline void MakeContent(const fs::path& root)
{
    // The contents are short markers, not valid documents, and small enough for Listing to compare
    // them byte for byte.
    Write(root / "Article/Reports/annual.pdf", "%PDF annual");
    Write(root / "Article/guide.PDF", "%PDF guide");
    Write(root / "Vedio/intro.avi", "RIFF intro");
    Write(root / "Picture/Harbour/1.jpg", "jpeg one");
    Write(root / "Picture/Harbour/2.jpg", "jpeg two");
    Write(root / "Flash/clock.swf", "FWS clock");
    Write(root / "Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
    Write(root / "Paper/Wendmark办公指南/index.htm", "<h1>home</h1>");
}

}  // namespace syncfixture
