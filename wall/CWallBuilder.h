#pragma once

#include "wall/CWallImageCache.h"
#include "wall/WallImage.h"
#include "wall/WallImageCodec.h"

#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/path.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace era::wall {

// The wall's background workers: a few threads at low scheduling priority that
// turn picture files (or stored copies) into finished wall images, while the
// render thread places what is ready between two frames.
//
// Work belongs to a generation; starting a new one (a new folder) drops every
// task not yet begun and every result not yet taken at once, and a task still
// running finishes its one picture and is thrown away. No lock is held while a
// picture is decoded, so a caller never waits longer than a queue operation.
class CWallBuilder final {
public:
    struct Result {
        enum Kind { Picture, Copy, Restored };
        Kind kind = Picture;
        irr::u32 index = 0;
        bool ok = false;
        std::unique_ptr<irr::u32[]> pixels;  // finished wall image, kWallBufferPixels room (Picture, Restored)
        bool mipChain = false;  // its smaller levels follow it in pixels
        WallImageInfo info;
        std::shared_ptr<const StoredPicture> copy;  // compact copy kept in memory (Copy)
        bool cached = false;  // the compact copy is in the disk cache (Copy)
    };
    // A task runs on a worker; it hands its results to Emit with its generation.
    using Task = std::function<void(CWallBuilder& builder, unsigned generation)>;

    // threads: 0 for one per processor (at most 8).
    explicit CWallBuilder(unsigned threads = 0);
    ~CWallBuilder();
    CWallBuilder(const CWallBuilder&) = delete;
    CWallBuilder& operator=(const CWallBuilder&) = delete;

    // Drops all queued work and results; returns the new generation.
    unsigned NewGeneration();
    // Queues a task of a generation (ignored when that generation is over);
    // urgent tasks go before the others.
    void Post(unsigned generation, Task task, bool urgent = false);
    // From a task: a place for one more task put off behind the queued ones
    // that holds pixels meanwhile; empty when limit such tasks wait already.
    // The place is free again when the last copy of the token goes.
    std::shared_ptr<void> ReserveDeferred(unsigned limit);
    // From a task: a result of its generation (dropped when it is over).
    void Emit(unsigned generation, Result result);
    // Whether a generation is still the current one (a task may stop early).
    bool IsCurrent(unsigned generation) const;

    // Takes the oldest result; false when none is waiting.
    bool Take(Result& result);
    // Waits up to timeout until a result waits or no work is left.
    void Wait(std::chrono::milliseconds timeout);
    // No task queued or running and no result waiting.
    bool IsIdle() const;
    // Whether results wait to be taken.
    bool HasResults() const;
    // Called on a worker after each result (to wake the render thread); must
    // not call back into the builder.
    void SetOnResult(std::function<void()> onResult);

    // Buffers for finished wall images, handed around instead of allocated
    // for every picture.
    std::unique_ptr<irr::u32[]> TakeBuffer();
    void GiveBuffer(std::unique_ptr<irr::u32[]> buffer);

private:
    void Work();

    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_cvWork;
    std::condition_variable m_cvResult;
    unsigned m_nGeneration = 1;
    std::deque<Task> m_tasks;
    std::deque<Result> m_results;
    unsigned m_nRunning = 0;
    bool m_bStop = false;
    std::function<void()> m_onResult;
    std::vector<std::unique_ptr<irr::u32[]>> m_freeBuffers;
    std::atomic<unsigned> m_nDeferred{0};  // places taken by ReserveDeferred (no lock)
    std::vector<std::thread> m_threads;
};

// Where a picture's file is and the name its decoder sees.
struct PictureSource {
    std::string path;
    irr::io::path decoderName;
};

// Makes the finished wall image of a picture into target (kWallImageMaxPixels
// room): from the cache's copy when it has one (then *copy is that copy),
// else by decoding the file (fitted then holds the fitted picture, and
// *fromCache is false). False when the picture cannot be made, or when stop
// ended the decoding early.
bool MakeWallPixels(irr::IrrlichtDevice* engine, const PictureSource& source, CWallImageCache* cache,
                    const CWallImageCache::Key* key, FittedPicture& fitted, irr::u32* target, WallImageInfo& info,
                    StoredPicture* copy, bool& fromCache, const StopCheck& stop = {});

}  // namespace era::wall
