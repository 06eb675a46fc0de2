#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace era::wall {

// The wall lock: serialises the render thread's frames, folder switches and
// the UI thread's mouse events to the wall. The render thread holds it for a
// whole frame and takes it again at once, so a plain mutex would let it win
// every time and starve the other threads; this one is handed out in the
// order it was asked for. Satisfies BasicLockable (std::lock_guard,
// std::unique_lock).
class CWallLock final {
public:
    void lock();
    void unlock();
    // Takes the lock only when it is free and nobody waits for it.
    bool try_lock();

private:
    std::mutex m_mutex;  // guards the two counters
    std::condition_variable m_cv;
    std::uint64_t m_nNextTicket = 0;
    std::uint64_t m_nServing = 0;
};

// The process's one wall lock. Never destroyed before the process ends.
CWallLock& WallLock();

}  // namespace era::wall
