#pragma once

#include "speech/SpeechEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace speech {

class CSpeechWorker;

enum class SpeechState { Checking, Unavailable, Idle, Speaking };

// Speaks Chinese text aloud, one text at a time: a new text stops the one
// before. The synthesizer and the sound run on a thread of their own, so
// the caller never waits on them; a text that does not start or does not
// end in time is given up. Without the synthesizer or its Mandarin voice
// the speaker says so once in the log and stays unavailable. Lives on the
// interface thread.
class CSpeaker final : public QObject {
    Q_OBJECT
public:
    explicit CSpeaker(const SpeechEngine& engine = DefaultEngine(), QObject* parent = nullptr);
    ~CSpeaker() override;

    // espeak-ng from the program path with its Mandarin voice, played on the
    // default sound output; FOLIVAR_SPEECH_SINK names another GStreamer
    // sink (tests keep the sound in a file or let a clocked fake sink eat it).
    static SpeechEngine DefaultEngine();

    // Looks, once and in the background, whether the synthesizer and its
    // voice are there; availabilityChanged() answers. The first Say checks
    // too. Nothing is started before: most visitors never need speech.
    void Check();

    SpeechState State() const { return m_state; }
    bool IsAvailable() const { return m_state == SpeechState::Idle || m_state == SpeechState::Speaking; }
    bool IsSpeaking() const { return m_state == SpeechState::Speaking; }

    // Stops what is spoken and speaks `text` (blank text only stops). Every
    // text is logged under folivar.speech, or `strLogAs` in its place (for
    // the content of what a visitor reads: its title and length, not the
    // text); say nothing a visitor typed or an address.
    void Say(const QString& text, const QString& strLogAs = QString());
    void Stop();
    // 0 (silent) to 1 (as synthesized); applies to what is being spoken too.
    void SetVolume(double volume);
    double Volume() const { return m_dVolume; }

    // The last texts handed to the engine (up to 100), the latest last (what
    // the kiosk said, for its checks); and the one being spoken.
    const QStringList& Spoken() const { return m_arrSpoken; }
    QString Current() const { return m_strCurrent; }

signals:
    void availabilityChanged(bool available);
    // The first sound of `text` reached the output.
    void started(const QString& text);
    // `text` ended: spoken to its end (complete) or stopped, cut off or failed.
    void finished(const QString& text, bool complete);

private:
    Q_DISABLE_COPY_MOVE(CSpeaker)

    void OnProbed(bool available, const QString& reason);
    void OnStarted(quint64 id);
    void OnFinished(quint64 id, bool complete);

    std::unique_ptr<QThread> m_thread;
    CSpeechWorker* m_pWorker = nullptr;  // lives on m_thread; deleted there when it ends
    SpeechState m_state = SpeechState::Checking;
    double m_dVolume = 1.0;
    bool m_bCheckAsked = false;
    quint64 m_nId = 0;  // the number of the latest text
    bool m_bStarted = false;  // its first sound was heard
    QString m_strCurrent;
    QStringList m_arrSpoken;
};

}  // namespace speech
