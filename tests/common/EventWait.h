#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#include <QElapsedTimer>
#endif

// Waiting in tests, always with a deadline. Until and Pump keep the Qt
// event loop running (widget tests); Poll only sleeps between looks, for
// tests without an event loop or waiting on other threads.
namespace eventwait {

// A deadline of `ms` milliseconds stretched by FOLIVAR_TEST_TIME_SCALE:
// sanitizer builds run several times slower, and their tests set it.
inline int Deadline(int ms)
{
    static const int scale = [] {
        const char* value = std::getenv("FOLIVAR_TEST_TIME_SCALE");
        const int n = value ? std::atoi(value) : 1;
        return n > 0 ? n : 1;
    }();
    return ms * scale;
}

// Checks `condition` every `stepMs` milliseconds until it holds or `ms`
// milliseconds have passed; whether it came to hold.
template <typename F>
bool Poll(F condition, int ms = 5000, int stepMs = 5)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Deadline(ms));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

#if __has_include(<QCoreApplication>)
// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // as in Until
    }
}

// Runs the event loop until `condition` holds or `ms` milliseconds have
// passed; whether it came to hold.
template <typename F>
bool Until(F condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    const int deadline = Deadline(ms);
    while (!condition()) {
        if (t.elapsed() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Not a busy loop: the threads being waited for need the cores.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
#endif

}  // namespace eventwait
