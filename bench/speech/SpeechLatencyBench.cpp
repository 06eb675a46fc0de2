// How long a visitor waits between touching a control in read-aloud mode
// and hearing its name: the time from Say() to the first sound reaching the
// output, for the kiosk's own captions in turn. Prints the median, the 90th
// percentile and the worst, and how many captions were cut off or failed.
#include "speech/CSpeaker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    speech::CSpeaker speaker;
    speaker.Check();
    {
        QEventLoop wait;
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        QObject::connect(&speaker, &speech::CSpeaker::availabilityChanged, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (!speaker.IsAvailable()) {
        std::fprintf(stderr, "read-aloud is unavailable here (see the folivar.speech line above)\n");
        return 1;
    }
    const char* captions[] = {"报纸", "文章", "影音", "图片",         "无障碍",
                              "大字", "朗读", "关闭", "文件夹，新闻", "视频，阅览室介绍"};
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        QEventLoop wait;
        bool heard = false;
        QElapsedTimer t;
        auto c1 = QObject::connect(&speaker, &speech::CSpeaker::started, &wait, [&] {
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            heard = true;
            wait.quit();
        });
        auto c2 = QObject::connect(&speaker, &speech::CSpeaker::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        t.start();
        speaker.Say(QString::fromUtf8(captions[i % std::size(captions)]));
        wait.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (!heard)
            ++failed;
        // Let the caption play out, as a visitor moving to the next control would.
        QEventLoop rest;
        QTimer::singleShot(10000, &rest, &QEventLoop::quit);
        QObject::connect(&speaker, &speech::CSpeaker::finished, &rest, &QEventLoop::quit);
        if (speaker.IsSpeaking())
            rest.exec();
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("no caption was heard (%d failed)\n", failed);
        return 1;
    }
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf(
        "speech start latency over %zu captions: median %.0f ms, 90th percentile %.0f ms, worst %.0f ms; "
        "%d not heard\n",
        ms.size(), at(0.5), at(0.9), ms.back(), failed);
    return 0;
}
