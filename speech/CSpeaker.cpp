#include "speech/CSpeaker.h"

#include "speech/CSpeechWorker.h"
#include "speech/SpeechLog.h"

#include <QStandardPaths>
#include <QThread>

namespace speech {

namespace {

// A web page's text can be long; what is read aloud is its beginning, some
// minutes of speech, so its sound never piles up in memory.
constexpr int kMaxChars = 3000;
constexpr int kThreadEndMs = 3000;
constexpr int kRecordLength = 100;

}  // namespace

SpeechEngine CSpeaker::DefaultEngine()
{
    SpeechEngine engine;
    engine.strProgram = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString strSink = qEnvironmentVariable("FOLIVAR_SPEECH_SINK");
    if (!strSink.isEmpty())
        engine.strSink = strSink;
    return engine;
}

CSpeaker::CSpeaker(const SpeechEngine& engine, QObject* parent) : QObject(parent), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("speech"));
    auto worker = std::make_unique<CSpeechWorker>(engine);
    worker->moveToThread(m_thread.get());
    m_pWorker = worker.release();  // from here on owned by the thread's end (below)
    connect(m_thread.get(), &QThread::finished, m_pWorker, &QObject::deleteLater);
    connect(m_pWorker, &CSpeechWorker::probed, this, &CSpeaker::OnProbed);
    connect(m_pWorker, &CSpeechWorker::started, this, &CSpeaker::OnStarted);
    connect(m_pWorker, &CSpeechWorker::finished, this, &CSpeaker::OnFinished);
    m_thread->start();
}

void CSpeaker::Check()
{
    if (m_bCheckAsked)
        return;
    m_bCheckAsked = true;
    QMetaObject::invokeMethod(m_pWorker, &CSpeechWorker::Probe, Qt::QueuedConnection);
}

CSpeaker::~CSpeaker()
{
    CSpeechWorker* pWorker = m_pWorker;
    QMetaObject::invokeMethod(
        pWorker, [pWorker] { pWorker->Stop(); }, Qt::QueuedConnection);
    m_thread->quit();
    if (!m_thread->wait(kThreadEndMs)) {
        // The sound output hangs in the system; leaving the thread to it
        // is better than letting the kiosk hang on its way out.
        qCWarning(lcSpeech) << "speech thread did not end; left behind";
        m_thread.release();
    }
}

void CSpeaker::Say(const QString& text, const QString& strLogAs)
{
    Check();
    Stop();
    const QString strText = text.simplified().left(kMaxChars);
    if (strText.isEmpty() || m_state == SpeechState::Unavailable)
        return;
    ++m_nId;
    m_bStarted = false;
    m_strCurrent = strText;
    m_arrSpoken.append(strText);
    if (m_arrSpoken.size() > kRecordLength)
        m_arrSpoken.removeFirst();
    m_state = SpeechState::Speaking;
    qCInfo(lcSpeech).noquote() << "say:" << (strLogAs.isEmpty() ? strText : strLogAs);
    CSpeechWorker* pWorker = m_pWorker;
    const quint64 id = m_nId;
    const double volume = m_dVolume;
    QMetaObject::invokeMethod(
        pWorker, [pWorker, id, strText, volume] { pWorker->Speak(id, strText, volume); }, Qt::QueuedConnection);
}

void CSpeaker::Stop()
{
    if (m_state != SpeechState::Speaking)
        return;
    const QString strText = m_strCurrent;
    ++m_nId;  // whatever the worker still reports of the old text is stale
    m_strCurrent.clear();
    m_state = SpeechState::Idle;
    CSpeechWorker* pWorker = m_pWorker;
    QMetaObject::invokeMethod(
        pWorker, [pWorker] { pWorker->Stop(); }, Qt::QueuedConnection);
    emit finished(strText, false);
}

void CSpeaker::SetVolume(double volume)
{
    m_dVolume = qBound(0.0, volume, 1.0);
    CSpeechWorker* pWorker = m_pWorker;
    const double v = m_dVolume;
    QMetaObject::invokeMethod(
        pWorker, [pWorker, v] { pWorker->SetVolume(v); }, Qt::QueuedConnection);
}

void CSpeaker::OnProbed(bool available, const QString& reason)
{
    if (available) {
        if (m_state == SpeechState::Checking)
            m_state = SpeechState::Idle;
        qCInfo(lcSpeech) << "speech ready";
    } else {
        qCWarning(lcSpeech).noquote() << "read-aloud unavailable:" << reason;
        m_state = SpeechState::Unavailable;
        m_strCurrent.clear();
    }
    emit availabilityChanged(available);
}

void CSpeaker::OnStarted(quint64 id)
{
    if (id != m_nId || m_state != SpeechState::Speaking || m_bStarted)
        return;
    m_bStarted = true;
    emit started(m_strCurrent);
}

void CSpeaker::OnFinished(quint64 id, bool complete)
{
    if (id != m_nId || m_state != SpeechState::Speaking)
        return;
    const QString strText = m_strCurrent;
    m_strCurrent.clear();
    m_state = SpeechState::Idle;
    emit finished(strText, complete);
}

}  // namespace speech
