/*
 * Runs picture tasks on worker threads and queues what they produce for another thread to take.
 * Post queues a task, Work runs it without holding the mutex, the task hands its images to Emit,
 * and Take gives them out oldest first; pixel buffers are recycled through GiveBuffer and
 * TakeBuffer. NewGeneration empties both queues and raises the number that Post and Emit compare
 * with, so late work of an older generation is turned away.
 */
#include "wall/CWallBuilder.h"

#include "platform/threads/ThreadPriority.h"

#include <algorithm>

namespace era::wall {

namespace {
constexpr std::size_t kMaxFreeBuffers = 8;
}

CWallBuilder::CWallBuilder(unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    try {
        for (unsigned t = 0; t < threads; ++t)
            m_threads.emplace_back([this] { Work(); });
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    if (m_threads.empty())
        throw std::runtime_error("no worker threads");
}

CWallBuilder::~CWallBuilder()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        m_tasks.clear();
    }
    m_cvWork.notify_all();
    for (auto& t : m_threads)
        t.join();
}

unsigned CWallBuilder::NewGeneration()
{
    std::deque<Task> tasks;
    std::deque<Result> results;
    unsigned generation;
    {
        std::lock_guard lock(m_mutex);
        generation = ++m_nGeneration;
        tasks.swap(m_tasks);
        results.swap(m_results);
    }
    m_cvResult.notify_all();
    // GiveBuffer locks the same non-recursive mutex, so calling it inside the block above would
    // deadlock.
    for (Result& r : results)
        GiveBuffer(std::move(r.pixels));
    return generation;  // the dropped tasks and results go outside the lock
}

void CWallBuilder::Post(unsigned generation, Task task, bool urgent)
{
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_nGeneration || m_bStop)
            return;
        // Urgent tasks run last in, first out: A and then B posted as urgent run as B, A, ahead of
        // the rest.
        if (urgent)
            m_tasks.push_front(std::move(task));
        else
            m_tasks.push_back(std::move(task));
    }
    m_cvWork.notify_one();
}

std::shared_ptr<void> CWallBuilder::ReserveDeferred(unsigned limit)
{
    unsigned taken = m_nDeferred.load();
    // A failed exchange loads the current count into taken, so the limit is tested afresh each
    // time round. With a limit of 2, counts 0 and 1 give a place and 2 gives none. The token's
    // deleter writes to this builder's counter, so no token may outlive the builder.
    do {
        if (taken >= limit)
            return nullptr;
    } while (!m_nDeferred.compare_exchange_weak(taken, taken + 1));
    return std::shared_ptr<void>(static_cast<void*>(&m_nDeferred),
                                 [](void* places) { static_cast<std::atomic<unsigned>*>(places)->fetch_sub(1); });
}

void CWallBuilder::Emit(unsigned generation, Result result)
{
    std::function<void()> onResult;
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_nGeneration) {
            m_results.push_back(std::move(result));
            // Copied under the lock but called after it, so the callback runs without the mutex.
            // For an old generation it stays empty and is not called.
            onResult = m_onResult;
        }
    }
    if (result.pixels)  // not taken: a result of an old generation
        GiveBuffer(std::move(result.pixels));
    m_cvResult.notify_all();
    if (onResult)
        onResult();
}

bool CWallBuilder::IsCurrent(unsigned generation) const
{
    std::lock_guard lock(m_mutex);
    return generation == m_nGeneration && !m_bStop;
}

bool CWallBuilder::Take(Result& result)
{
    std::lock_guard lock(m_mutex);
    if (m_results.empty())
        return false;
    result = std::move(m_results.front());
    m_results.pop_front();
    return true;
}

void CWallBuilder::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_cvResult.wait_for(lock, timeout, [this] { return !m_results.empty() || (m_tasks.empty() && m_nRunning == 0); });
}

bool CWallBuilder::HasResults() const
{
    std::lock_guard lock(m_mutex);
    return !m_results.empty();
}

bool CWallBuilder::IsIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.empty() && m_nRunning == 0 && m_results.empty();
}

void CWallBuilder::SetOnResult(std::function<void()> onResult)
{
    std::lock_guard lock(m_mutex);
    m_onResult = std::move(onResult);
}

std::unique_ptr<irr::u32[]> CWallBuilder::TakeBuffer()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_freeBuffers.empty()) {
            std::unique_ptr<irr::u32[]> buffer = std::move(m_freeBuffers.back());
            m_freeBuffers.pop_back();
            return buffer;
        }
    }
    // Neither a new nor a reused buffer is cleared, so its pixels must be written before they are
    // read.
    return std::make_unique_for_overwrite<irr::u32[]>(kWallBufferPixels);
}

void CWallBuilder::GiveBuffer(std::unique_ptr<irr::u32[]> buffer)
{
    std::lock_guard lock(m_mutex);
    if (buffer && m_freeBuffers.size() < kMaxFreeBuffers)
        m_freeBuffers.push_back(std::move(buffer));
}

void CWallBuilder::Work()
{
    // Decoding yields to the interface and the render thread.
    platform::threads::LowerCurrentThreadPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || !m_tasks.empty(); });
        if (m_bStop)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Read under the same lock as the pop. NewGeneration empties the queue in the step that
        // raises the number, so a task found here belongs to the current generation.
        const unsigned generation = m_nGeneration;
        // Counted before unlocking, so Wait and IsIdle cannot mistake a task just taken from the
        // queue for finished work.
        ++m_nRunning;
        lock.unlock();
        try {
            task(*this, generation);
        } catch (...) {
            // A picture that fails (out of memory) costs that picture only.
        }
        // Destroys what the task captured while the mutex is free and before the task stops
        // counting as running.
        task = nullptr;
        lock.lock();
        --m_nRunning;
        m_cvResult.notify_all();
    }
}

// Tries the cached copy first; one that fails to load, decode or compose leads to decoding the
// file instead. Without an engine only the cache can deliver. The stop check is passed to the file
// decoding alone.
bool MakeWallPixels(irr::IrrlichtDevice* engine, const PictureSource& source, CWallImageCache* cache,
                    const CWallImageCache::Key* key, FittedPicture& fitted, irr::u32* target, WallImageInfo& info,
                    StoredPicture* copy, bool& fromCache, const StopCheck& stop)
{
    fromCache = false;
    if (cache && key) {
        StoredPicture stored;
        if (cache->Load(*key, stored) && DecodeStored(stored, fitted) && ComposeWallImage(fitted, target, info)) {
            fromCache = true;
            if (copy)
                *copy = std::move(stored);
            return true;
        }
    }
    return engine
           && FitPictureFile(source.path, source.decoderName, engine->getVideoDriver(), engine->getFileSystem(), fitted,
                             stop)
           && ComposeWallImage(fitted, target, info);
}

}  // namespace era::wall
