// Wall feel benchmark: how the kiosk answers while a big album builds.
//
//   DISPLAY=:NN LIBGL_ALWAYS_SOFTWARE=1 build/bin/wall_feel_bench [pictures=40] [work-folder=/tmp]
//
// Needs an X server (Xvfb is fine). Makes a program folder whose picture
// category holds a small album (opened first) and an album of 4000 x 3000
// JPEGs, starts the real main window on it with an empty wall cache, and:
//   floor        decodes the big album's files with libjpeg-turbo's reduced
//                decode on as many threads as there are cores (the least
//                any build can take), in the same run;
//   tap          opens the big album from the content tree, as a tap does;
//   latency      meanwhile posts an event to the interface thread every
//                20 ms and records how late each one is handled;
//   category     one second after the tap, taps another category, then shows
//                the wall again, and times each;
//   first        the time from the tap until a frame shows the first picture;
//   whole        the time until a frame shows the last picture (and until
//                the cache holds every copy);
//   quiet        the same build again from an empty cache without the
//                category tap, against the decode floor measured again just
//                before: the build's own cost (five such pairs, the median
//                ratio counts).
// Prints each figure with its goal. The machine's load average is printed
// too: figures taken beside other work are noisy.

#include "WallBenchKit.h"
#include "common/EventWait.h"
#include "library/LoaderState.h"
#include "wall/CWallHost.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "shell/CFolivarDlg.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallLock.h"
#include "wall/CWallManager.h"
#include "wall/WallFixtures.h"

#include <irrlicht/irrlicht.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <jpeglib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using shell::CFolivarDlg;

namespace fs = std::filesystem;
using Clock = wallbench::Clock;

namespace {

using wallbench::LoadAverage;
using wallbench::Seconds;
using wallbench::WritePhoto;

// libjpeg-turbo's decode at 1/4 scale (the reduction the wall needs for a
// 4000 x 3000 picture), nothing else.
bool DecodeReduced(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    info.scale_num = 1;
    info.scale_denom = 4;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

double DecodeFloor(const std::vector<fs::path>& files)
{
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < files.size();)
                DecodeReduced(files[i]);
        });
    for (auto& t : threads)
        t.join();
    return Seconds(Clock::now() - start);
}

void DropPageCache(const std::vector<fs::path>& files)
{
    // Without root rights the page cache cannot be dropped; the files were
    // written just now either way, as a library's albums are read often.
    (void)files;
}

class LatencyProbe final : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 777);
    struct Stamp final : QEvent {
        explicit Stamp(Clock::time_point at) : QEvent(kType), posted(at) {}
        Clock::time_point posted;
    };
    bool event(QEvent* e) override
    {
        if (e->type() != kType)
            return QObject::event(e);
        if (m_bOn)
            m_delays.push_back(Seconds(Clock::now() - static_cast<Stamp*>(e)->posted) * 1000.0);
        return true;
    }
    void Post() { QCoreApplication::postEvent(this, new Stamp(Clock::now())); }
    bool m_bOn = false;
    std::vector<double> m_delays;
};

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const fs::path work = fs::path(argc > 2 ? argv[2] : "/tmp") / ("wall_feel_" + std::to_string(::getpid()));
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X display (DISPLAY) and the xcb platform\n");
        return 2;
    }

    // The program folder: a small album first in the tree, the big one second.
    const fs::path small = work / "Storage/Picture/A small";
    const fs::path big = work / "Storage/Picture/B big";
    fs::create_directories(small);
    fs::create_directories(big);
    for (int i = 0; i < 4; ++i)
        WritePhoto(small / ("s" + std::to_string(i) + ".jpg"), 640, 480, 100 + i);
    const std::vector<fs::path> files = wallbench::WriteAlbum(big, count, std::min(count, 8));
    const fs::path cacheDir = work / "cache";
    era::wall::CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(cacheDir, 1ull << 31));
    std::printf("cores: %u; load average before: %s\n", std::thread::hardware_concurrency(), LoadAverage().c_str());

    DropPageCache(files);
    const double floor = DecodeFloor(files);
    std::printf("decode floor: %d pictures of 4000x3000 decoded at 1/4 in %.2f s\n", count, floor);

    catalogue::SetContentRoot(QString::fromStdString(work.string()));
    int status = 0;
    {
        auto dlg = std::make_unique<CFolivarDlg>();
        dlg->OnInitDialog();
        dlg->setGeometry(0, 0, 1920, 1080);
        dlg->show();
        QCoreApplication::processEvents();
        CFolivarDlg& d = *dlg;
        const auto built = [&] {
            std::lock_guard lock(era::wall::WallLock());
            return !library::IsPictureLoading() && d.Wall().Manager() && !d.Wall().Manager()->IsBuilding()
                   && d.Wall().ExpectedLength() < 0;
        };
        d.OnPicture();
        if (!d.Wall().Device() || !eventwait::Until(built, 60000)) {
            std::fprintf(stderr, "the small album did not show\n");
            return 1;
        }
        eventwait::Pump(1000);  // let the camera settle

        // Opens the big album from the tree, as a tap does, and times it. The
        // first picture is on the screen when a frame showed it; the whole
        // album when a frame showed all its pictures; the build ends when the
        // cache holds every copy too. A watcher thread looks, so the interface
        // thread is left alone. With categoryTap, a category is tapped one
        // second in and the wall shown again.
        struct Run {
            double firstAt = -1, placedAt = -1, wholeAt = -1;
            unsigned long framesAtPlaced = 0;
            qint64 paperMs = -1, backMs = -1;
            std::vector<double> delays;
            bool done = false;
        };
        const auto openBig = [&](bool categoryTap) {
            Run run;
            std::atomic<bool> watching{true};
            std::atomic<double> firstAt{-1}, placedAt{-1}, wholeAt{-1};
            std::atomic<unsigned long> framesAtPlaced{0};
            Clock::time_point tap;
            std::atomic<bool> tapped{false};
            const unsigned long framesAtTap = d.Wall().Frames();
            std::thread watcher([&] {
                bool newAlbum = false;
                const int bigLength = (count - 1) / 2 * era::wall::CWallManager::kColumnPitch;
                while (watching) {
                    if (tapped) {
                        irr::u32 shown = 0;
                        bool complete = false, building = true;
                        {
                            std::lock_guard lock(era::wall::WallLock());
                            // The big album is in once the wall announces its length (or
                            // has it, when it is finished already).
                            newAlbum = newAlbum || d.Wall().ExpectedLength() == bigLength
                                       || d.Wall().WallLength() == bigLength;
                            if (newAlbum) {
                                shown = d.Wall().PicturesOnScreen();
                                complete = d.Wall().AlbumOnScreen();
                                building = d.Wall().Manager()->IsBuilding() || d.Wall().ExpectedLength() >= 0;
                            }
                        }
                        if (shown > 0 && firstAt < 0)
                            firstAt = Seconds(Clock::now() - tap);
                        if (complete && shown > 0 && placedAt < 0) {
                            placedAt = Seconds(Clock::now() - tap);
                            framesAtPlaced = d.Wall().Frames();
                        }
                        if (placedAt >= 0 && !building && wholeAt < 0)
                            wholeAt = Seconds(Clock::now() - tap);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });

            LatencyProbe probe;
            QTimer sampler;
            QObject::connect(&sampler, &QTimer::timeout, [&] { probe.Post(); });
            sampler.start(20);
            probe.m_bOn = true;

            tap = Clock::now();
            tapped = true;
            d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/B big"));
            if (categoryTap) {
                eventwait::Until([&] { return Seconds(Clock::now() - tap) > 1.0; }, 5000);
                // A category tap while the album builds, and back to the pictures.
                QElapsedTimer t;
                t.start();
                d.OnPaper();
                run.paperMs = t.elapsed();
                eventwait::Pump(300);
                // Back to the wall as it was (the pictures button would open the
                // category's first album instead).
                t.restart();
                d.ShowViewer(shell::VIEW_WALL);
                run.backMs = t.elapsed();
            }
            run.done = eventwait::Until([&] { return wholeAt >= 0; }, 600000);
            probe.m_bOn = false;
            sampler.stop();
            watching = false;
            watcher.join();
            run.firstAt = firstAt;
            run.placedAt = placedAt;
            run.wholeAt = wholeAt;
            run.framesAtPlaced = framesAtPlaced - framesAtTap;
            run.delays = probe.m_delays;
            std::sort(run.delays.begin(), run.delays.end());
            return run;
        };
        const Run busy = openBig(true);

        // A still wall: once the camera has stopped, the whole process (the
        // interface, the render thread, the idle workers) over 10 s, with the
        // interface thread in its event loop; then the same with the wall
        // hidden behind another category, which is what the rest of the window
        // costs.
        const auto cpuNow = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        const auto idleLoad = [&](int ms) {
            const double c0 = cpuNow();
            const auto t0 = Clock::now();
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
            return (cpuNow() - c0) / Seconds(Clock::now() - t0) * 100.0;
        };
        idleLoad(3000);
        const unsigned long framesBefore = d.Wall().Frames();
        const double stillCpu = idleLoad(10000);
        const unsigned long stillFrames = d.Wall().Frames() - framesBefore;
        d.OnPaper();
        idleLoad(2000);
        const double hiddenCpu = idleLoad(10000);

        // The same build again without the category tap, from an empty cache:
        // the build's own cost against the decode floor measured just before.
        // The machine's pace drifts by a quarter from minute to minute, so
        // five such pairs are taken one after the other and their median
        // ratio counts.
        constexpr int kQuietPairs = 5;
        std::vector<double> quietFloors, quietRatios;
        std::vector<Run> quiet;
        for (int k = 0; k < kQuietPairs; ++k) {
            d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/A small"));
            d.ShowViewer(shell::VIEW_WALL);
            if (!eventwait::Until(built, 60000)) {
                std::fprintf(stderr, "the small album did not show again\n");
                return 1;
            }
            era::wall::CWallManager::SetImageCache(
                std::make_shared<era::wall::CWallImageCache>(work / ("cache-quiet-" + std::to_string(k)), 1ull << 31));
            eventwait::Pump(1000);
            quietFloors.push_back(DecodeFloor(files));
            quiet.push_back(openBig(false));
            quietRatios.push_back(quiet.back().placedAt / quietFloors.back());
        }
        std::vector<double> sortedRatios = quietRatios;
        std::sort(sortedRatios.begin(), sortedRatios.end());
        const double medianRatio = sortedRatios[sortedRatios.size() / 2];

        const std::vector<double>& delays = busy.delays;
        const auto at = [&](double q) { return delays.empty() ? 0.0 : delays[size_t(q * (delays.size() - 1))]; };
        std::printf("load average after: %s\n", LoadAverage().c_str());
        std::printf(
            "interface latency during the build: %zu samples, median %.1f ms, p99 %.1f ms (goal <= 50), "
            "max %.1f ms (goal <= 150)\n",
            delays.size(), at(0.5), at(0.99), delays.empty() ? 0.0 : delays.back());
        std::printf("category tap during the build: %lld ms; back to the pictures: %lld ms\n",
                    static_cast<long long>(busy.paperMs), static_cast<long long>(busy.backMs));
        std::printf("first picture on screen after the tap: %.3f s (goal <= 0.5)\n", busy.firstAt);
        std::printf(
            "with the category tap: whole album on screen after %.2f s (%lu frames drawn), ratio %.2f to the "
            "floor; copies stored after %.2f s\n",
            busy.placedAt, busy.framesAtPlaced, busy.placedAt / floor, busy.wholeAt);
        for (int k = 0; k < kQuietPairs; ++k)
            std::printf(
                "quiet build %d: decode floor %.2f s; whole album on screen after the tap: %.2f s (%lu frames drawn), "
                "ratio %.2f; copies stored after %.2f s\n",
                k + 1, quietFloors[k], quiet[k].placedAt, quiet[k].framesAtPlaced, quietRatios[k], quiet[k].wholeAt);
        std::printf("whole album on screen / decode floor, median of %d quiet builds: %.2f (goal <= 1.2)\n",
                    kQuietPairs, medianRatio);
        std::printf(
            "still wall: the process used %.2f %% of one core over 10 s (%lu frames drawn); with the wall "
            "hidden %.2f %%; the still wall's share %.2f %% (goal <= 2 %%)\n",
            stillCpu, stillFrames, hiddenCpu, stillCpu - hiddenCpu);
        const bool done = busy.done && std::all_of(quiet.begin(), quiet.end(), [](const Run& r) { return r.done; });
        if (!done)
            status = 1;
        dlg.reset();
    }
    catalogue::SetContentRoot({});
    era::wall::CWallManager::SetImageCache(nullptr);
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
