#pragma once

#include <QString>

namespace speech {

// Which synthesizer speaks and where its sound goes.
struct SpeechEngine {
    QString strProgram;  // the espeak-ng program; empty: not installed
    QString strVoice = QStringLiteral("cmn");  // Mandarin
    // A GStreamer sink description the sound is played into, e.g.
    // "autoaudiosink", or "wavenc ! filesink location=x.wav" to keep it.
    QString strSink = QStringLiteral("autoaudiosink");
    int nWordsPerMinute = 0;  // 0: the voice's own rate
};

}  // namespace speech
