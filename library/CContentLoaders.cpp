#include "library/CContentLoaders.h"

#include "library/IFileTreeHost.h"
#include "library/LoaderFlags.h"
#include "platform/files/Paths.h"

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace library {

std::atomic<bool> g_bPdfLoading{false};
std::atomic<bool> g_bPictureLoading{false};

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using platform::files::toPath;

// Which PDF load is the current one. A load that takes longer than the
// time-out (a file on a stalled network or USB mount) no longer blocks the
// viewer: the next request starts a new load, and the stalled one, should
// it ever return, finds that it is no longer current and does nothing.
struct PdfGate {
    std::mutex lock;
    std::uint64_t nTicket = 0;  // guarded by lock
    Clock::time_point since;  // guarded by lock: start of the current load
    std::chrono::milliseconds timeout{10000};  // guarded by lock
};

PdfGate& Gate()
{
    static PdfGate gate;
    return gate;
}

bool isFolder(const QString& path)
{
    std::error_code ec;
    return fs::is_directory(toPath(path), ec);
}

bool isExistingFile(const QString& path)
{
    std::error_code ec;
    const auto status = fs::status(toPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

CContentLoaders::~CContentLoaders()
{
    if (m_pdfLoader.joinable()) {
        // Wait for a load in progress, but never past its time-out: a
        // stalled one is let go and can no longer reach the window.
        Clock::time_point deadline;
        {
            std::lock_guard guard(Gate().lock);
            deadline = Gate().since + Gate().timeout;
        }
        while (g_bPdfLoading.load() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard guard(Gate().lock);
        if (g_bPdfLoading.load()) {
            ++Gate().nTicket;
            g_bPdfLoading.store(false);
            m_pdfLoader.detach();
        } else {
            m_pdfLoader.join();
        }
    }
    if (m_pictureLoader.joinable())
        m_pictureLoader.join();
}

void CContentLoaders::LoadPdf(IFileTreeHost* host, QString path)
{
    PdfGate& gate = Gate();
    std::uint64_t nTicket = 0;
    bool bStalled = false;
    {
        std::lock_guard guard(gate.lock);
        bStalled = g_bPdfLoading.load();
        if (bStalled && Clock::now() - gate.since < gate.timeout)
            return;
        nTicket = ++gate.nTicket;
        gate.since = Clock::now();
        g_bPdfLoading.store(true);
    }
    if (isFolder(path) || !isExistingFile(path))
        path = host->PdfSrc();
    if (m_pdfLoader.joinable()) {
        if (bStalled)
            m_pdfLoader.detach();  // it may never return; its result is dropped
        else
            m_pdfLoader.join();  // it has cleared its flag: it is done
    }
    m_pdfLoader = std::thread([host, path, nTicket]() {
        host->PdfLoadFile(path);
        PdfGate& done = Gate();
        std::lock_guard guard(done.lock);
        if (done.nTicket != nTicket)
            return;  // replaced after its time-out; the window may be gone
        host->InvalidatePdf();
        g_bPdfLoading.store(false);
    });
}

void CContentLoaders::LoadPictures(IFileTreeHost* host, const QString& folder)
{
    if (g_bPictureLoading.load())
        return;
    g_bPictureLoading.store(true);
    if (m_pictureLoader.joinable())
        m_pictureLoader.join();
    m_pictureLoader = std::thread([host, folder]() {
        host->ShowPictureFolder(folder);
        g_bPictureLoading.store(false);
    });
}

void CContentLoaders::SetPdfLoadTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(Gate().lock);
    Gate().timeout = timeout;
}

}  // namespace library
