#pragma once

#include "speech/SpeechEngine.h"
#include "speech/WavHeader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class QProcess;
typedef struct _GstElement GstElement;

namespace speech {

// Runs on the speech thread: starts the synthesizer for one text at a time,
// streams its sound into a GStreamer pipeline as it comes, and gives up on
// either at a deadline. Only CSpeaker talks to it, through queued calls.
class CSpeechWorker final : public QObject {
    Q_OBJECT
public:
    explicit CSpeechWorker(SpeechEngine engine);
    ~CSpeechWorker() override;

    // Checks that the program, its Mandarin voice and the sound elements are
    // there; answers with probed().
    void Probe();
    // Stops what is spoken and starts `text` under the number `id`.
    void Speak(quint64 id, const QString& text, double volume);
    void Stop();
    void SetVolume(double volume);

    // From the pipeline's threads, through queued calls.
    void OnFirstSound(quint64 serial);
    void OnPipelineEnd(quint64 serial, bool bError, const QString& strError);

signals:
    void probed(bool available, const QString& reason);
    void started(quint64 id);
    // complete: the text was spoken to its end.
    void finished(quint64 id, bool complete);

private:
    Q_DISABLE_COPY_MOVE(CSpeechWorker)

    void OnOutput();
    void OnProgramEnded();
    void OnDeadline();
    bool StartPipeline();
    void PushSamples(const QByteArray& bytes);
    void Finish(bool complete, const char* why);
    void Teardown();

    SpeechEngine m_engine;
    std::unique_ptr<QProcess> m_process;  // the synthesizer of the text being spoken
    GstElement* m_pPipeline = nullptr;  // owned; set to NULL and unreffed by Teardown
    GstElement* m_pSrc = nullptr;  // in m_pPipeline
    GstElement* m_pVolume = nullptr;  // in m_pPipeline
    QTimer m_tmDeadline{this};  // a child, so it moves to the speech thread with the worker
    QElapsedTimer m_tmSpeaking;  // since the text was handed over
    QByteArray m_bufHeader;  // the stream until its header is read
    QByteArray m_bufCarry;  // a part of a sample frame left over
    WavFormat m_fmt;
    bool m_bHeaderRead = false;
    bool m_bActive = false;
    bool m_bProgramDone = false;
    quint64 m_nId = 0;
    quint64 m_nSerial = 0;  // counts pipelines, so late notices of an old one are ignored
    qint64 m_nFrames = 0;  // sample frames pushed so far
    double m_dVolume = 1.0;
};

}  // namespace speech
