#include "reading/ReadingRecorder.h"

#include "reading/ReadingDatabase.h"
#include "reading/ReadingLog.h"

#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace reading {

struct CReadingRecorder::Queue {
    std::mutex lock;
    std::condition_variable wake;  // the writer waits on it for batches or the end
    std::condition_variable written;  // WaitWritten waits on it
    std::deque<std::vector<Tally>> batches;  // guarded by lock
    bool bWriting = false;  // guarded by lock: a batch is being stored
    bool bStop = false;  // guarded by lock
};

namespace {

// Often enough that a crash or power cut loses little; seldom enough that
// one batch holds many visitors' openings, in no order.
constexpr int kFlushMs = 10 * 60 * 1000;
constexpr int kExitWaitMs = 5000;

void WriterLoop(const QString& file, const std::shared_ptr<CReadingRecorder::Queue>& q)
{
    // The connection belongs to this thread alone.
    CReadingDatabase db(file, CReadingDatabase::Mode::ReadWrite);
    std::unique_lock guard(q->lock);
    for (;;) {
        q->wake.wait(guard, [&] { return q->bStop || !q->batches.empty(); });
        if (q->batches.empty())
            return;  // stopping, and everything is written
        std::vector<Tally> batch = std::move(q->batches.front());
        q->batches.pop_front();
        q->bWriting = true;
        guard.unlock();
        db.Add(batch);
        guard.lock();
        q->bWriting = false;
        q->written.notify_all();
    }
}

}  // namespace

CReadingRecorder::CReadingRecorder(const QString& file, QObject* parent)
    : QObject(parent), m_strFile(file), m_queue(std::make_shared<Queue>())
{
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CReadingRecorder::Flush);
    m_timer->start(kFlushMs);
    m_writer = std::thread([file, queue = m_queue] { WriterLoop(file, queue); });
}

CReadingRecorder::~CReadingRecorder()
{
    m_counter.Close();
    Flush();
    const bool done = WaitWritten(kExitWaitMs);
    {
        std::lock_guard guard(m_queue->lock);
        m_queue->bStop = true;
    }
    m_queue->wake.notify_all();
    if (done) {
        m_writer.join();
    } else {
        // A disk that does not answer must not hold the kiosk's exit; the
        // writer ends with the process.
        qCWarning(lcReading) << "reading statistics still being written at exit; left behind";
        m_writer.detach();
    }
}

void CReadingRecorder::SetClocks(CReadingCounter::WallClock wall, CReadingCounter::MonotonicClock monotonic)
{
    m_counter = CReadingCounter(std::move(wall), std::move(monotonic));
}

void CReadingRecorder::Open(const QString& category, const QString& item)
{
    m_counter.Open(category, item);
}

void CReadingRecorder::Close()
{
    m_counter.Close();
}

void CReadingRecorder::Flush()
{
    std::vector<Tally> batch = m_counter.Take();
    if (batch.empty())
        return;
    {
        std::lock_guard guard(m_queue->lock);
        m_queue->batches.push_back(std::move(batch));
    }
    m_queue->wake.notify_all();
}

bool CReadingRecorder::WaitWritten(int ms)
{
    std::unique_lock guard(m_queue->lock);
    return m_queue->written.wait_for(guard, std::chrono::milliseconds(ms),
                                     [this] { return m_queue->batches.empty() && !m_queue->bWriting; });
}

}  // namespace reading
