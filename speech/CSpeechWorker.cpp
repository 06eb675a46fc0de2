#include "speech/CSpeechWorker.h"

#include "speech/SpeechLog.h"

#include <QProcess>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace speech {

namespace {

// The synthesizer writes its first sound within a fraction of a second; one
// that says nothing for this long is stuck.
constexpr int kFirstSoundMs = 5000;
// Once all sound is handed over, playing it may run this much past its
// length (sink start-up, a busy machine) before it is cut off.
constexpr int kPlaySlackMs = 3000;
constexpr int kProbeMs = 5000;
constexpr int kKillWaitMs = 1000;

// What a pipeline's threads need to reach the worker. Owned by GStreamer
// (freed through the destroy notify when the pipeline's bus or the probe
// lets go of it); the worker outlives both, because it stops the pipeline
// before it is destroyed.
struct Notice {
    CSpeechWorker* pWorker;
    quint64 serial;
};

void FreeNotice(gpointer data)
{
    std::unique_ptr<Notice> owned(static_cast<Notice*>(data));
}

GstBusSyncReply OnBusSync(GstBus*, GstMessage* msg, gpointer data)
{
    const auto* pNotice = static_cast<const Notice*>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(msg);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
        QString strError;
        if (type == GST_MESSAGE_ERROR) {
            GError* pError = nullptr;
            gst_message_parse_error(msg, &pError, nullptr);
            strError = QString::fromUtf8(pError ? pError->message : "unknown error");
            g_clear_error(&pError);
        }
        CSpeechWorker* pWorker = pNotice->pWorker;
        const quint64 serial = pNotice->serial;
        const bool bError = type == GST_MESSAGE_ERROR;
        QMetaObject::invokeMethod(
            pWorker, [pWorker, serial, bError, strError] { pWorker->OnPipelineEnd(serial, bError, strError); },
            Qt::QueuedConnection);
    }
    return GST_BUS_DROP;
}

GstPadProbeReturn OnFirstBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    const auto* pNotice = static_cast<const Notice*>(data);
    CSpeechWorker* pWorker = pNotice->pWorker;
    const quint64 serial = pNotice->serial;
    QMetaObject::invokeMethod(
        pWorker, [pWorker, serial] { pWorker->OnFirstSound(serial); }, Qt::QueuedConnection);
    return GST_PAD_PROBE_REMOVE;
}

bool HasElement(const char* name)
{
    GstElementFactory* pFactory = gst_element_factory_find(name);
    if (!pFactory)
        return false;
    gst_object_unref(pFactory);
    return true;
}

}  // namespace

CSpeechWorker::CSpeechWorker(SpeechEngine engine) : m_engine(std::move(engine))
{
    m_tmDeadline.setSingleShot(true);
    connect(&m_tmDeadline, &QTimer::timeout, this, &CSpeechWorker::OnDeadline);
}

CSpeechWorker::~CSpeechWorker()
{
    Teardown();
}

void CSpeechWorker::Probe()
{
    if (m_engine.strProgram.isEmpty()) {
        emit probed(false, QStringLiteral("espeak-ng is not installed"));
        return;
    }
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        emit probed(false, QStringLiteral("GStreamer does not start"));
        return;
    }
    for (const char* name : {"appsrc", "audioconvert", "audioresample", "volume"}) {
        if (!HasElement(name)) {
            emit probed(false, QStringLiteral("the GStreamer element %1 is missing").arg(QLatin1String(name)));
            return;
        }
    }
    // The program's list of voices for the language, with a deadline: a
    // broken installation must not leave the kiosk waiting.
    auto process = std::make_shared<QProcess>();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    auto answered = std::make_shared<bool>(false);
    const QString strVoice = m_engine.strVoice;
    auto answer = [this, process, timer, answered](bool ok, const QString& reason) {
        if (*answered)
            return;
        *answered = true;
        timer->stop();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
        }
        emit probed(ok, reason);
    };
    connect(process.get(), &QProcess::finished, this, [process, answer, strVoice](int code, QProcess::ExitStatus st) {
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        bool bFound = false;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.simplified().split(QLatin1Char(' ')).value(1) == strVoice)
                bFound = true;
        }
        if (st != QProcess::NormalExit || code != 0)
            answer(false, QStringLiteral("espeak-ng failed (exit %1)").arg(code));
        else if (!bFound)
            answer(false, QStringLiteral("espeak-ng has no voice %1").arg(strVoice));
        else
            answer(true, QString());
    });
    connect(process.get(), &QProcess::errorOccurred, this, [answer](QProcess::ProcessError err) {
        if (err == QProcess::FailedToStart)
            answer(false, QStringLiteral("espeak-ng does not start"));
    });
    connect(timer.get(), &QTimer::timeout, this,
            [answer] { answer(false, QStringLiteral("espeak-ng did not answer")); });
    timer->start(kProbeMs);
    process->start(m_engine.strProgram, {QStringLiteral("--voices=") + strVoice});
}

void CSpeechWorker::Speak(quint64 id, const QString& text, double volume)
{
    if (m_bActive)
        Finish(false, nullptr);
    m_dVolume = volume;
    m_nId = id;
    m_bActive = true;
    m_bHeaderRead = false;
    m_bProgramDone = false;
    m_bufHeader.clear();
    m_bufCarry.clear();
    m_nFrames = 0;
    m_tmSpeaking.start();

    m_process = std::make_unique<QProcess>();
    // The text goes in on standard input, never as an argument, so no text
    // can be read as one of the program's options.
    QStringList args{QStringLiteral("-v"), m_engine.strVoice, QStringLiteral("-b"), QStringLiteral("1"),
                     QStringLiteral("--stdout")};
    if (m_engine.nWordsPerMinute > 0)
        args << QStringLiteral("-s") << QString::number(m_engine.nWordsPerMinute);
    QProcess* pProcess = m_process.get();
    connect(pProcess, &QProcess::readyReadStandardOutput, this, &CSpeechWorker::OnOutput);
    connect(pProcess, &QProcess::finished, this, &CSpeechWorker::OnProgramEnded);
    connect(pProcess, &QProcess::errorOccurred, this, [this, pProcess](QProcess::ProcessError err) {
        if (err == QProcess::FailedToStart && m_process.get() == pProcess)
            Finish(false, "espeak-ng does not start");
    });
    m_tmDeadline.start(kFirstSoundMs);
    pProcess->start(m_engine.strProgram, args);
    pProcess->write(text.toUtf8());
    pProcess->closeWriteChannel();
}

void CSpeechWorker::Stop()
{
    if (m_bActive)
        Finish(false, nullptr);
}

void CSpeechWorker::SetVolume(double volume)
{
    m_dVolume = volume;
    if (m_pVolume)
        g_object_set(m_pVolume, "volume", volume, nullptr);
}

void CSpeechWorker::OnOutput()
{
    if (!m_process || !m_bActive)
        return;
    QByteArray bytes = m_process->readAllStandardOutput();
    if (!m_bHeaderRead) {
        m_bufHeader += bytes;
        switch (ParseWavHeader(m_bufHeader, m_fmt)) {
        case WavParse::NeedMore: return;
        case WavParse::Invalid: Finish(false, "espeak-ng wrote no sound it can play"); return;
        case WavParse::Ok: break;
        }
        m_bHeaderRead = true;
        bytes = m_bufHeader.mid(m_fmt.dataOffset);
        m_bufHeader.clear();
        if (!StartPipeline()) {
            Finish(false, "the sound pipeline does not start");
            return;
        }
    }
    PushSamples(bytes);
}

bool CSpeechWorker::StartPipeline()
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    GError* pError = nullptr;
    GstElement* pSink = gst_parse_bin_from_description(m_engine.strSink.toUtf8().constData(), TRUE, &pError);
    if (!pSink) {
        qCWarning(lcSpeech) << "sound output" << m_engine.strSink
                            << "unusable:" << (pError ? pError->message : "unknown");
        g_clear_error(&pError);
        return false;
    }
    g_clear_error(&pError);
    ++m_nSerial;
    m_pPipeline = gst_pipeline_new("speech");
    m_pSrc = gst_element_factory_make("appsrc", nullptr);
    GstElement* pConvert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* pResample = gst_element_factory_make("audioresample", nullptr);
    m_pVolume = gst_element_factory_make("volume", nullptr);
    if (!m_pPipeline || !m_pSrc || !pConvert || !pResample || !m_pVolume) {
        for (GstElement* p : {m_pPipeline, m_pSrc, pConvert, pResample, m_pVolume, pSink}) {
            if (p)
                gst_object_unref(gst_object_ref_sink(p));
        }
        m_pPipeline = m_pSrc = m_pVolume = nullptr;
        return false;
    }
    GstCaps* pCaps =
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
                            "rate", G_TYPE_INT, m_fmt.sampleRate, "channels", G_TYPE_INT, m_fmt.channels, nullptr);
    g_object_set(m_pSrc, "caps", pCaps, "format", GST_FORMAT_TIME, nullptr);
    gst_caps_unref(pCaps);
    g_object_set(m_pVolume, "volume", m_dVolume, nullptr);
    gst_bin_add_many(GST_BIN(m_pPipeline), m_pSrc, pConvert, pResample, m_pVolume, pSink, nullptr);
    if (!gst_element_link_many(m_pSrc, pConvert, pResample, m_pVolume, pSink, nullptr)) {
        Teardown();
        return false;
    }
    GstBus* pBus = gst_element_get_bus(m_pPipeline);
    gst_bus_set_sync_handler(pBus, OnBusSync, new Notice{this, m_nSerial}, FreeNotice);
    gst_object_unref(pBus);
    GstPad* pPad = gst_element_get_static_pad(pSink, "sink");
    if (pPad) {
        gst_pad_add_probe(pPad, GST_PAD_PROBE_TYPE_BUFFER, OnFirstBuffer, new Notice{this, m_nSerial}, FreeNotice);
        gst_object_unref(pPad);
    }
    if (gst_element_set_state(m_pPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        Teardown();
        return false;
    }
    return true;
}

void CSpeechWorker::PushSamples(const QByteArray& bytes)
{
    if (!m_pSrc)
        return;
    // Only whole sample frames: the converter drops a buffer that ends
    // inside one.
    QByteArray data = m_bufCarry + bytes;
    const int frameBytes = 2 * m_fmt.channels;
    const qsizetype whole = data.size() - data.size() % frameBytes;
    m_bufCarry = data.mid(whole);
    if (whole == 0)
        return;
    GstBuffer* pBuffer = gst_buffer_new_memdup(data.constData(), gsize(whole));
    const qint64 frames = whole / frameBytes;
    GST_BUFFER_PTS(pBuffer) = gst_util_uint64_scale(guint64(m_nFrames), GST_SECOND, guint64(m_fmt.sampleRate));
    GST_BUFFER_DURATION(pBuffer) = gst_util_uint64_scale(guint64(frames), GST_SECOND, guint64(m_fmt.sampleRate));
    m_nFrames += frames;
    gst_app_src_push_buffer(GST_APP_SRC(m_pSrc), pBuffer);
}

void CSpeechWorker::OnProgramEnded()
{
    if (!m_bActive || m_bProgramDone)
        return;
    OnOutput();
    if (!m_bActive)
        return;
    m_bProgramDone = true;
    const bool bOk = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    if (!m_bHeaderRead || !m_pSrc) {
        Finish(false, bOk ? "espeak-ng wrote no sound" : "espeak-ng failed");
        return;
    }
    gst_app_src_end_of_stream(GST_APP_SRC(m_pSrc));
    const qint64 lengthMs = m_nFrames * 1000 / m_fmt.sampleRate;
    m_tmDeadline.start(int(lengthMs + kPlaySlackMs));
}

void CSpeechWorker::OnDeadline()
{
    if (m_bActive)
        Finish(false, m_bProgramDone ? "the sound did not end in time" : "espeak-ng did not finish in time");
}

void CSpeechWorker::OnFirstSound(quint64 serial)
{
    if (m_bActive && serial == m_nSerial)
        emit started(m_nId);
}

void CSpeechWorker::OnPipelineEnd(quint64 serial, bool bError, const QString& strError)
{
    if (!m_bActive || serial != m_nSerial)
        return;
    if (bError) {
        qCWarning(lcSpeech) << "sound output failed:" << strError;
        Finish(false, nullptr);
        return;
    }
    Finish(true, nullptr);
}

void CSpeechWorker::Finish(bool complete, const char* why)
{
    if (why)
        qCWarning(lcSpeech) << "speech stopped:" << why;
    const quint64 id = m_nId;
    m_bActive = false;
    Teardown();
    emit finished(id, complete);
}

void CSpeechWorker::Teardown()
{
    m_tmDeadline.stop();
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
        // Teardown may run inside one of the process's own signals.
        m_process.release()->deleteLater();
    }
    if (m_pPipeline) {
        gst_element_set_state(m_pPipeline, GST_STATE_NULL);
        gst_object_unref(m_pPipeline);
        m_pPipeline = nullptr;
        m_pSrc = nullptr;
        m_pVolume = nullptr;
    }
}

}  // namespace speech
