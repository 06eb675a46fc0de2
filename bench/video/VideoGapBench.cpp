// Gap between the end of one video and the first frame of the next in the
// main window's auto-advancing video list, on generated clips.
//
// Each clip is one colour for all frames but its last, which has a second
// colour. A second X connection samples the middle of the video host every
// millisecond. The clip's nominal end is when its last frame appeared plus
// one frame time; the gap runs from there to the first sample that shows
// the next clip's colour. Prints every gap and the median and maximum.
// Usage: DISPLAY=:86 QTWEBENGINE_DISABLE_SANDBOX=1 bench_video_gap [rounds=3]
#include "../common/ColourClips.h"
#include "video/CVideoView.h"
#include "kinemo/MediaFixtures.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "shell/CFolivarDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

using shell::CFolivarDlg;

namespace {

constexpr int kFps = 25;
constexpr int kFrames = 50;  // 2 s per clip

using ClipColours = benchclips::ColourClip;
const ClipColours kClips[] = {
    {"1-red.avi", 0xff0000, 0xffff00},
    {"2-blue.avi", 0x0000ff, 0x00ffff},
    {"3-green.avi", 0x00ff00, 0xff00ff},
};

bool MakeClip(const std::filesystem::path& file, const ClipColours& c)
{
    return benchclips::Make(file, c, kFrames, kFps, 320, 240);
}

// Which colour of which clip a sample shows: index*2 (body) or index*2+1
// (last frame); -1 for anything else.
int Classify(unsigned r, unsigned g, unsigned b)
{
    return benchclips::Classify(kClips, r, g, b, 60);
}

struct Sample {
    Clock::time_point at;
    int cls;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    kmtest::MediaFolder folder;
    std::filesystem::create_directories(folder / "Storage/Vedio");
    for (const ClipColours& c : kClips) {
        if (!MakeClip(folder / ("Storage/Vedio/" + std::string(c.name)), c)) {
            std::fprintf(stderr, "bench_video_gap: could not encode %s\n", c.name);
            return 1;
        }
    }

    QApplication app(argc, argv);
    catalogue::SetContentRoot(platform::files::fromPath(folder.path()));
    auto dlg = std::make_unique<CFolivarDlg>();
    dlg->OnInitDialog();
    dlg->setGeometry(0, 0, 1920, 1080);
    dlg->show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // The sampler: its own X connection, the middle of the video host.
    std::vector<Sample> samples;
    std::mutex lock;
    std::atomic<bool> stop{false};
    std::atomic<int> centreX{0}, centreY{0};
    std::thread sampler([&] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        int last = -2;
        while (!stop) {
            const int x = centreX, y = centreY;
            if (x > 0) {
                xcb_get_image_reply_t* img = xcb_get_image_reply(
                    c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
                if (img && xcb_get_image_data_length(img) >= 4) {
                    const uint8_t* p = xcb_get_image_data(img);
                    const int cls = Classify(p[2], p[1], p[0]);
                    if (cls != last) {
                        std::lock_guard<std::mutex> g(lock);
                        samples.push_back({Clock::now(), cls});
                        last = cls;
                    }
                }
                std::free(img);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        xcb_disconnect(c);
    });

    dlg->OnVideo();  // fills the list and plays its first file
    const QPoint centre = dlg->Video().Host()->mapToGlobal(dlg->Video().Host()->rect().center());
    centreX = centre.x();
    centreY = centre.y();
    QElapsedTimer run;
    run.start();
    const int ms = rounds * 3 * (kFrames * 1000 / kFps) + 3000;
    while (run.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    sampler.join();

    // Gaps: last frame of clip i seen at t; the next clip's body colour at u.
    std::vector<double> gaps;
    const double frameMs = 1000.0 / kFps;
    for (size_t k = 0; k < samples.size(); ++k) {
        if (samples[k].cls < 0 || samples[k].cls % 2 != 1)
            continue;
        const int clip = samples[k].cls / 2;
        const int nextBody = ((clip + 1) % 3) * 2;
        for (size_t j = k + 1; j < samples.size(); ++j) {
            if (samples[j].cls == nextBody) {
                const double gap =
                    std::chrono::duration<double, std::milli>(samples[j].at - samples[k].at).count() - frameMs;
                gaps.push_back(gap);
                std::printf("%s -> %s: %.0f ms\n", kClips[clip].name, kClips[(clip + 1) % 3].name, gap);
                break;
            }
            if (samples[j].cls % 2 == 1 && samples[j].cls >= 0)
                break;  // another clip's end first: this transition was not seen whole
        }
    }
    dlg.reset();
    catalogue::SetContentRoot({});
    if (gaps.empty()) {
        std::printf("no transitions seen (%zu samples)\n", samples.size());
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("transitions: %zu  median gap: %.0f ms  max gap: %.0f ms  (goal <= 300 ms)\n", gaps.size(),
                gaps[gaps.size() / 2], gaps.back());
    return 0;
}
