#include "sync/SyncRun.h"

#include "sync/ContentCheck.h"
#include "sync/Generations.h"
#include "sync/StatusFile.h"
#include "sync/SyncLog.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/Paths.h"

#include <QProcess>
#include <QRegularExpression>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace contentsync::run {
namespace {

QString Q(const fs::path& path)
{
    return platform::files::fromPath(path);
}

// Holds the state folder's lock for the whole run, so the timer's run and
// one started by hand never build at the same time.
class RunLock {
public:
    explicit RunLock(const fs::path& state)
    {
        m_fd = ::open((state / ".sync.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        m_bHeld = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~RunLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool held() const { return m_bHeld; }

private:
    int m_fd = -1;
    bool m_bHeld = false;
};

struct RsyncResult {
    bool ok = false;
    QString error;
    long long filesChanged = 0;
    long long bytesChanged = 0;
    long long bytesReceived = 0;
    QString output;
};

long long StatValue(const QString& out, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(": ([0-9,.]+)"));
    const auto m = re.match(out);
    if (!m.hasMatch())
        return 0;
    QString digits = m.captured(1);
    digits.remove(u',').remove(u'.');
    return digits.toLongLong();
}

// The options every transfer shares. Values from the configuration reach
// rsync only as checked numbers; the source itself comes after "--".
QStringList CommonOptions(const settings::SyncConfig& config)
{
    QStringList args{QStringLiteral("--timeout=%1").arg(config.timeoutSeconds)};
    if (config.kind == settings::SourceKind::Daemon)
        args << QStringLiteral("--contimeout=%1").arg(config.timeoutSeconds);
    if (config.kind == settings::SourceKind::Ssh)
        args << QStringLiteral("--rsh=ssh -o BatchMode=yes -o ConnectTimeout=%1").arg(config.timeoutSeconds);
    if (config.bwlimitKiB > 0)
        args << QStringLiteral("--bwlimit=%1").arg(config.bwlimitKiB);
    return args;
}

RsyncResult RunRsync(const QStringList& args)
{
    RsyncResult result;
    QProcess rsync;
    rsync.setProgram(QStringLiteral("rsync"));
    rsync.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    rsync.setProcessEnvironment(env);
    // rsync goes when this program goes (killed, stopped by the timer's
    // service), so no orphan keeps writing into a folder the next run removes.
    rsync.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    rsync.start();
    if (!rsync.waitForStarted(30'000)) {
        result.error = QStringLiteral("cannot start rsync: ") + rsync.errorString();
        return result;
    }
    rsync.waitForFinished(-1);
    const QString out = QString::fromUtf8(rsync.readAllStandardOutput());
    const QString err = QString::fromUtf8(rsync.readAllStandardError()).trimmed();
    if (rsync.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("rsync was killed");
        return result;
    }
    if (rsync.exitCode() != 0) {
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        result.error = QStringLiteral("rsync failed with status %1").arg(rsync.exitCode());
        if (!lines.isEmpty())
            result.error += QStringLiteral(": ") + lines.first().trimmed();
        if (!err.isEmpty())
            qCWarning(lcSync).noquote() << err;
        return result;
    }
    result.ok = true;
    result.output = out;
    result.filesChanged = StatValue(out, QStringLiteral("Number of regular files transferred"));
    result.bytesChanged = StatValue(out, QStringLiteral("Total transferred file size"));
    result.bytesReceived = StatValue(out, QStringLiteral("Total bytes received"));
    return result;
}

// Whether a dry run's itemized list holds a change the station must take:
// anything but a folder's own times or modes, which building the tree and
// keeping its local files touch anyway.
bool HasChanges(const QString& itemized)
{
    // Itemized lines only; rsync's notes (a link it skips, say) are not changes.
    static const QRegularExpression item(QStringLiteral("^(\\*deleting|[<>ch.][fdLDS]\\S{9,}) "));
    for (const QString& line : itemized.split(u'\n', Qt::SkipEmptyParts)) {
        if (item.match(line).hasMatch() && !line.startsWith(QStringLiteral(".d")))
            return true;
    }
    return false;
}

// What identifies one state of a local file: a write by the console
// replaces the file, which changes at least its inode or time.
struct FileStamp {
    fs::path relative;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    off_t size = 0;
};

bool Stamp(const fs::path& file, FileStamp& stamp)
{
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.mtime = st.st_mtim;
    stamp.size = st.st_size;
    return true;
}

bool SameStamp(const FileStamp& a, const FileStamp& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec
           && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// Copies the station's local-only files and folders from the shown tree
// into the new one; returns the stamps of the files copied.
std::vector<FileStamp> CopyLocalFiles(const fs::path& from, const fs::path& to, const QStringList& local)
{
    std::vector<FileStamp> stamps;
    for (const QString& entry : local) {
        const fs::path rel = platform::files::toPath(entry);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(from / rel, ec)))
            continue;
        fs::create_directories((to / rel).parent_path(), ec);
        fs::remove_all(to / rel, ec);
        FileStamp stamp;
        stamp.relative = rel;
        const bool isFile = Stamp(from / rel, stamp);
        fs::copy(from / rel, to / rel, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            qCWarning(lcSync).noquote() << "cannot keep the local" << entry << ":"
                                        << QString::fromStdString(ec.message());
        else if (isFile)
            stamps.push_back(stamp);
    }
    return stamps;
}

// A local file the console replaced between the copy and the switch went
// into the old tree; carry that write over, replacing in one step.
void CarryLateWrites(const fs::path& from, const fs::path& to, const std::vector<FileStamp>& stamps)
{
    for (const FileStamp& before : stamps) {
        FileStamp now;
        if (!Stamp(from / before.relative, now) || SameStamp(before, now))
            continue;
        if (!platform::files::copyFileAtomically(from / before.relative, to / before.relative))
            qCWarning(lcSync).noquote() << "cannot carry over a late change of" << Q(before.relative);
    }
}

class SyncJob {
public:
    explicit SyncJob(const Options& options)
        : m_options(options), m_gens(options.state), m_statusPath(options.state / "status.json")
    {
        m_status = statusfile::Read(m_statusPath);
        m_status.host = options.config.host;
        m_status.version = QStringLiteral(FOLIVAR_VERSION);
        if (const QString videoPath = statusfile::ReadVideoPath(options.state); !videoPath.isEmpty())
            m_status.videoPath = videoPath;
    }

    int Run();

private:
    int Fail(const QString& reason);
    void RemoveWork(long long n);
    void SaveStatus();

    const Options& m_options;
    Generations m_gens;
    fs::path m_statusPath;
    statusfile::Status m_status;
};

void SyncJob::RemoveWork(long long n)
{
    std::error_code ec;
    fs::remove_all(m_gens.BuildPath(n), ec);
    fs::remove_all(m_gens.TempPath(n), ec);
}

void SyncJob::SaveStatus()
{
    if (const auto shown = m_gens.Current())
        m_status.generation = *shown;
    m_status.readingDays = statusfile::ReadingDays(m_options.state);
    if (!statusfile::Write(m_statusPath, m_status)) {
        qCWarning(lcSync).noquote() << "cannot write" << Q(m_statusPath);
        return;
    }
    const settings::SyncConfig& config = m_options.config;
    if (config.statusTarget.isEmpty())
        return;
    QStringList args = CommonOptions(config);
    // The status is small and changes in place: a run that ends within the
    // second of the last push may leave it the same size, which rsync's
    // size-and-time check would take for unchanged.
    args << QStringLiteral("--ignore-times") << QStringLiteral("--mkpath") << QStringLiteral("--chmod=F644")
         << QStringLiteral("--") << Q(m_statusPath)
         << config.statusTarget + u'/' + config.host + QStringLiteral(".json");
    const RsyncResult pushed = RunRsync(args);
    if (!pushed.ok)
        qCWarning(lcSync).noquote() << "status not sent to" << config.statusTarget << ":" << pushed.error;
}

int SyncJob::Fail(const QString& reason)
{
    qCCritical(lcSync).noquote() << "sync failed, the shown content stays as it was:" << reason;
    m_status.lastFailure = statusfile::Now();
    m_status.lastFailureReason = reason;
    SaveStatus();
    return 1;
}

int SyncJob::Run()
{
    const settings::SyncConfig& config = m_options.config;
    if (const int removed = m_gens.RemovePartial(); removed > 0)
        qCInfo(lcSync) << "removed" << removed << "entries of an interrupted sync";
    QString error;
    if (!m_gens.AdoptPlainFolder(error))
        return Fail(error);

    const auto shown = m_gens.Current();
    // The source compared with the shown tree first: when nothing changed,
    // the station keeps its generation (and a rollback keeps a different
    // tree to go back to), at the cost of one listing.
    QStringList excludes{QStringLiteral("--exclude=/status/")};
    for (const QString& local : config.localOnly)
        excludes << QStringLiteral("--exclude=/") + local;
    if (shown) {
        QStringList dry{QStringLiteral("-rlt"), QStringLiteral("--safe-links"), QStringLiteral("--dry-run"),
                        QStringLiteral("--itemize-changes"), QStringLiteral("--delete")};
        dry << excludes << CommonOptions(config) << QStringLiteral("--") << config.source + u'/'
            << Q(m_gens.GenPath(*shown)) + u'/';
        const RsyncResult compared = RunRsync(dry);
        if (!compared.ok)
            return Fail(compared.error);
        if (!HasChanges(compared.output)) {
            qCInfo(lcSync) << "the source is unchanged; generation" << *shown << "stays";
            m_status.lastSuccess = statusfile::Now();
            m_status.filesChanged = 0;
            m_status.bytesChanged = 0;
            SaveStatus();
            return 0;
        }
    }
    const long long n = m_gens.NextNumber();
    const fs::path build = m_gens.BuildPath(n);
    const fs::path temp = m_gens.TempPath(n);
    std::error_code ec;
    fs::create_directories(build, ec);
    fs::create_directories(temp, ec);
    if (ec)
        return Fail(QStringLiteral("cannot make ") + Q(build) + QStringLiteral(": ")
                    + QString::fromStdString(ec.message()));

    // -rlt: folders, files, links and times; no owners, modes or device
    // files from the source. --safe-links drops links that lead outside
    // the tree. Temporaries go to their own folder, never into the tree.
    QStringList args{QStringLiteral("-rlt"), QStringLiteral("--safe-links"), QStringLiteral("--stats"),
                     QStringLiteral("--temp-dir=") + Q(temp)};
    args << excludes;
    if (shown)
        args << QStringLiteral("--link-dest=") + Q(fs::absolute(m_gens.GenPath(*shown)));
    args << CommonOptions(config) << QStringLiteral("--") << config.source + u'/' << Q(build) + u'/';

    qCInfo(lcSync).noquote() << "taking generation" << n << "from" << config.source;
    const RsyncResult pulled = RunRsync(args);
    if (!pulled.ok) {
        RemoveWork(n);
        return Fail(pulled.error);
    }
    const check::Result checked = check::Check(build, temp);
    if (!checked.ok) {
        RemoveWork(n);
        return Fail(QStringLiteral("generation %1 refused: ").arg(n) + checked.reason);
    }

    std::vector<FileStamp> stamps;
    if (shown)
        stamps = CopyLocalFiles(m_gens.GenPath(*shown), build, config.localOnly);
    fs::remove_all(temp, ec);
    fs::rename(build, m_gens.GenPath(n), ec);
    if (ec) {
        RemoveWork(n);
        return Fail(QStringLiteral("cannot complete generation %1: ").arg(n) + QString::fromStdString(ec.message()));
    }
    double renameMicros = 0;
    if (!m_gens.Switch(n, renameMicros, error)) {
        fs::remove_all(m_gens.GenPath(n), ec);
        return Fail(error);
    }
    if (shown)
        CarryLateWrites(m_gens.GenPath(*shown), m_gens.GenPath(n), stamps);
    const int pruned = m_gens.Prune();

    qCInfo(lcSync).noquote()
        << QStringLiteral(
               "switched to generation %1 in %2 us: %3 items, %4 files changed, %5 bytes changed, %6 bytes received, "
               "%7 old generations removed")
               .arg(n)
               .arg(renameMicros, 0, 'f', 1)
               .arg(checked.items)
               .arg(pulled.filesChanged)
               .arg(pulled.bytesChanged)
               .arg(pulled.bytesReceived)
               .arg(pruned);
    const QString now = statusfile::Now();
    m_status.generationTime = now;
    m_status.lastSuccess = now;
    m_status.filesChanged = pulled.filesChanged;
    m_status.bytesChanged = pulled.bytesChanged;
    SaveStatus();
    return 0;
}

bool PrepareState(const fs::path& state)
{
    std::error_code ec;
    fs::create_directories(state / "gen", ec);
    if (ec)
        qCCritical(lcSync).noquote() << "cannot make" << Q(state / "gen") << ":"
                                     << QString::fromStdString(ec.message());
    return !ec;
}

}  // namespace

int Sync(const Options& options)
{
    if (!PrepareState(options.state))
        return 1;
    RunLock lock(options.state);
    if (!lock.held()) {
        qCInfo(lcSync) << "another sync is running; nothing to do";
        return 0;
    }
    SyncJob job(options);
    return job.Run();
}

int Rollback(const Options& options)
{
    if (!PrepareState(options.state))
        return 1;
    RunLock lock(options.state);
    if (!lock.held()) {
        qCCritical(lcSync) << "a sync is running; try the rollback again when it is done";
        return 1;
    }
    Generations gens(options.state);
    const auto shown = gens.Current();
    const auto previous = gens.Previous();
    if (shown && previous)
        CopyLocalFiles(gens.GenPath(*shown), gens.GenPath(*previous), options.config.localOnly);
    QString error;
    if (!gens.Rollback(error)) {
        qCCritical(lcSync).noquote() << "rollback failed:" << error;
        return 1;
    }
    qCInfo(lcSync) << "rolled back to generation" << *previous;
    statusfile::Status status = statusfile::Read(options.state / "status.json");
    status.generation = *previous;
    status.readingDays = statusfile::ReadingDays(options.state);
    statusfile::Write(options.state / "status.json", status);
    return 0;
}

}  // namespace contentsync::run
