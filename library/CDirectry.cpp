#include "library/CDirectry.h"

#include "platform/files/Paths.h"
#include "platform/files/FileIo.h"
#include "platform/files/PendingFile.h"
#include "platform/log/Log.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace _FILE {
namespace fs = std::filesystem;

namespace {

// One step of a folder copy, in the order the steps run.
struct CopyStep {
    fs::path from;
    fs::path to;
    bool folder = false;
    std::uintmax_t bytes = 0;
};

// Shared between the copying thread and the progress window.
struct CopyState {
    std::atomic<bool> cancel{false};  // set by the GUI thread
    std::atomic<bool> finished{false};  // set last by the worker
    std::atomic<bool> scanning{true};
    std::atomic<int> filesDone{0};
    std::atomic<int> filesTotal{0};
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<std::uint64_t> bytesTotal{0};
    std::mutex lock;
    QString current;  // guarded by lock: the file being copied
    QString error;  // guarded by lock: what stopped the copy; empty when none
    bool ok = false;  // written by the worker before `finished`
};

QString Text(const fs::path& path)
{
    return platform::files::displayName(platform::files::fromPath(path));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Lists what to copy, source order sorted by name so a copy is repeatable.
// Links to files are copied as the files they name; links to folders and
// broken links are skipped (a link may lead out of the chosen folder or
// back into it); sockets, pipes and devices are skipped (a pipe would
// block the copy forever).
bool Plan(const fs::path& from, const fs::path& to, std::vector<CopyStep>& steps, CopyState& state)
{
    std::error_code ec;
    steps.push_back({from, to, true, 0});
    std::vector<fs::path> names;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename());
    if (ec) {
        std::lock_guard guard(state.lock);
        state.error = QStringLiteral("无法读取文件夹“%1”：%2").arg(Text(from), ErrorText(ec.value()));
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        if (state.cancel.load())
            return false;
        const fs::path source = from / name;
        const fs::file_status link = fs::symlink_status(source, ec);
        const fs::file_status target = fs::status(source, ec);
        if (fs::is_directory(link)) {
            if (!Plan(source, to / name, steps, state))
                return false;
        } else if (fs::is_regular_file(target) && !fs::is_directory(link)) {
            const std::uintmax_t size = fs::file_size(source, ec);
            steps.push_back({source, to / name, false, ec ? 0 : size});
            state.filesTotal.fetch_add(1);
            state.bytesTotal.fetch_add(ec ? 0 : size);
        }
    }
    return true;
}

// Copies one file to a temporary name next to its target and renames it
// over the target, so the target is either the old file or the whole new
// one, never a part.
bool CopyFile(const CopyStep& step, mode_t mask, CopyState& state)
{
    auto fail = [&](int error) {
        std::lock_guard guard(state.lock);
        state.error = QStringLiteral("无法复制“%1”：%2").arg(Text(step.from), ErrorText(error));
        return false;
    };
    // O_NONBLOCK: should the name have turned into a pipe since the scan,
    // the open does not wait for a writer.
    const int in = ::open(step.from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(EINVAL);
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);

    // The copy has no name until it is whole, so a kill leaves nothing.
    platform::files::PendingFile out(step.to, "copy", st.st_mode & 0777 & ~mask);
    if (!out.valid()) {
        ::close(in);
        return fail(out.error());
    }
    std::vector<char> buffer(1 << 20);
    int error = 0;
    for (;;) {
        if (state.cancel.load()) {
            error = ECANCELED;
            break;
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!platform::files::writeAll(out.fd(), buffer.data(), size_t(n))) {
            error = errno;
            break;
        }
        state.bytesDone.fetch_add(std::uint64_t(n));
    }
    ::close(in);
    if (!error && !out.publish())
        error = out.error();
    if (error)
        return error == ECANCELED ? false : fail(error);
    return true;
}

void RunCopy(fs::path from, fs::path to, mode_t mask, CopyState& state)
{
    std::vector<CopyStep> steps;
    std::error_code ec;
    bool ok = true;
    if (fs::is_directory(from, ec)) {
        ok = Plan(from, to / from.filename(), steps, state);
    } else {
        const std::uintmax_t size = fs::file_size(from, ec);
        steps.push_back({from, to / from.filename(), false, ec ? 0 : size});
        state.filesTotal.store(1);
        state.bytesTotal.store(ec ? 0 : size);
    }
    state.scanning.store(false);

    if (ok && !fs::is_directory(to, ec)) {
        fs::create_directories(to, ec);
        if (ec) {
            std::lock_guard guard(state.lock);
            state.error = QStringLiteral("无法创建文件夹“%1”：%2").arg(Text(to), ErrorText(ec.value()));
            ok = false;
        }
    }
    for (const CopyStep& step : steps) {
        if (!ok || state.cancel.load()) {
            ok = false;
            break;
        }
        {
            std::lock_guard guard(state.lock);
            state.current = Text(step.from.filename());
        }
        if (step.folder) {
            // An existing folder is merged into; anything else standing on
            // the name is left alone and stops the copy.
            if (!fs::is_directory(step.to, ec) && !fs::create_directory(step.to, ec)) {
                std::lock_guard guard(state.lock);
                state.error =
                    QStringLiteral("无法创建文件夹“%1”：%2").arg(Text(step.to), ErrorText(ec ? ec.value() : EEXIST));
                ok = false;
            }
        } else {
            ok = CopyFile(step, mask, state);
            if (ok)
                state.filesDone.fetch_add(1);
        }
    }
    state.ok = ok && !state.cancel.load();
    state.finished.store(true);
}

QString FormatBytes(std::uint64_t bytes)
{
    return QLocale(QLocale::Chinese, QLocale::China)
        .formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

CDirectry::CDirectry(const QString& path)
{
    SetDirPath(path);
}

CDirectry::~CDirectry() = default;

QString CDirectry::SetDirPath(const QString& path)
{
    const QString old = m_strDirPath;
    m_strDirPath = path;
    if (!CheckDirPath())
        m_strDirPath = old;
    return old;
}

bool CDirectry::CheckDirPath()
{
    if (m_strDirPath.isEmpty()) {
        platform::ui::ShowMessage(m_pOwner, QStringLiteral("必须调用SetDirPath\n设置文件夹路径"));
        return false;
    }
    // No dot after the first character: the first one alone is not enough
    // to look at, or "./a.b" would pass.
    if (m_strDirPath.indexOf(u'.', 1) < 0)
        return true;
    platform::ui::ShowMessage(m_pOwner, QStringLiteral("文件夹路径应不包含.扩展名"));
    return false;
}

bool CDirectry::CreateDir()
{
    if (!CheckDirPath())
        return false;
    return ::mkdir(platform::files::toPath(m_strDirPath).c_str(), 0777) == 0;
}

bool CDirectry::IsExisting()
{
    if (!CreateDir())
        return true;
    ::rmdir(platform::files::toPath(m_strDirPath).c_str());
    return false;
}

bool CDirectry::ShellFileOperation(const QString& from, unsigned operation, const QString& to)
{
    if (operation != FO_COPY || from.isEmpty() || to.isEmpty())
        return false;

    std::error_code ec;
    fs::path source = fs::absolute(platform::files::toPath(from), ec).lexically_normal();
    if (!source.has_filename())
        source = source.parent_path();
    const fs::path target = fs::absolute(platform::files::toPath(to), ec).lexically_normal();
    if (ec || !fs::exists(source, ec))
        return false;

    // A folder copied into itself or one of its own subfolders would grow
    // without end.
    const fs::path realSource = fs::canonical(source, ec);
    const fs::path realTarget = fs::weakly_canonical(target, ec);
    if (!ec && fs::is_directory(realSource)) {
        auto s = realSource.begin(), t = realTarget.begin();
        while (s != realSource.end() && t != realTarget.end() && *s == *t)
            ++s, ++t;
        if (s == realSource.end() || (s->empty() && std::next(s) == realSource.end())) {
            platform::ui::ShowMessage(m_pOwner, QStringLiteral("无法把文件夹“%1”复制到它自己里面。").arg(Text(source)));
            return false;
        }
    }

    const mode_t mask = ::umask(0);
    ::umask(mask);

    CopyState state;
    std::thread worker(RunCopy, source, target, mask, std::ref(state));

    // Destroyed before any message below: a progress window left behind,
    // even hidden, would show itself over the message when its own
    // show-after timer fires, and block it.
    auto progressWindow = std::make_unique<QProgressDialog>(m_pOwner);
    QProgressDialog& progress = *progressWindow;
    progress.setWindowTitle(QCoreApplication::applicationName());
    progress.setAccessibleName(QStringLiteral("复制进度"));
    progress.setCancelButtonText(QStringLiteral("取消"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(300);
    progress.setMinimumWidth(520);
    progress.setRange(0, 1000);
    progress.setLabelText(QStringLiteral("正在准备复制“%1”…").arg(Text(source.filename())));
    progress.setValue(0);
    QObject::connect(&progress, &QProgressDialog::canceled, [&state] { state.cancel.store(true); });

    QEventLoop loop;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (state.finished.load()) {
            loop.quit();
            return;
        }
        if (state.scanning.load())
            return;
        const std::uint64_t total = state.bytesTotal.load();
        const std::uint64_t done = std::min(state.bytesDone.load(), total);
        QString current;
        {
            std::lock_guard guard(state.lock);
            current = state.current;
        }
        progress.setLabelText(QStringLiteral("正在复制“%1”\n第 %2 / %3 个文件，%4 / %5\n%6")
                                  .arg(Text(source.filename()))
                                  .arg(std::min(state.filesDone.load() + 1, state.filesTotal.load()))
                                  .arg(state.filesTotal.load())
                                  .arg(FormatBytes(done), FormatBytes(total), current));
        progress.setValue(total ? int(done * 1000 / total) : 0);
    });
    timer.start();
    if (!state.finished.load())
        loop.exec(QEventLoop::AllEvents);
    timer.stop();
    worker.join();
    // Closing the progress window reports a cancel; the copy is over by now.
    progress.disconnect();
    const bool cancelled = state.cancel.load();
    progressWindow.reset();

    QString error;
    {
        std::lock_guard guard(state.lock);
        error = state.error;
    }
    qCInfo(lcAdmin).noquote() << "upload" << Text(source) << "->" << Text(target) << ":" << state.filesDone.load()
                              << "files," << state.bytesDone.load() << "bytes,"
                              << (state.ok    ? QStringLiteral("done")
                                  : cancelled ? QStringLiteral("cancelled")
                                              : QStringLiteral("failed: ") + error);
    if (!state.ok && !cancelled && !error.isEmpty())
        platform::ui::ShowMessage(m_pOwner, error);
    return state.ok;
}

bool CDirectry::CopyTo(const QString& destination)
{
    if (!CheckDirPath())
        return false;
    if (!IsExisting())
        return false;
    return ShellFileOperation(m_strDirPath, FO_COPY, destination);
}

}  // namespace _FILE
