#pragma once

#include "reading/ReadingCounter.h"

#include <QObject>
#include <memory>
#include <thread>

class QTimer;

// The kiosk's side of the reading statistics: counts on the interface
// thread (CReadingCounter) and writes on a thread of its own, so a slow
// disk never holds the screen. Tallies go to the writer every ten minutes,
// on Flush(), and when the recorder goes.
namespace reading {

class CReadingRecorder final : public QObject {
    Q_OBJECT
public:
    // `file`: the SQLite file (DatabaseFile(KioskStateFolder(program folder)) on a kiosk).
    explicit CReadingRecorder(const QString& file, QObject* parent = nullptr);
    // Closes the open item and waits at most a few seconds for the writer
    // to store what it was given.
    ~CReadingRecorder() override;

    void Open(const QString& category, const QString& item);
    void Close();
    // Hands the tallies so far to the writer.
    void Flush();
    // Until the writer has stored everything handed to it, at most `ms`;
    // whether it has.
    bool WaitWritten(int ms);

    // Tests set their own clocks (see CReadingCounter).
    void SetClocks(CReadingCounter::WallClock wall, CReadingCounter::MonotonicClock monotonic);
    QString File() const { return m_strFile; }

    struct Queue;  // the batches between the two threads, and their lock

private:
    Q_DISABLE_COPY_MOVE(CReadingRecorder)

    QString m_strFile;
    CReadingCounter m_counter;  // interface thread only
    QTimer* m_timer = nullptr;
    // Shared with the writer, which may outlive this object when left behind at exit.
    std::shared_ptr<Queue> m_queue;
    std::thread m_writer;
};

}  // namespace reading
