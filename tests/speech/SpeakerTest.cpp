/*
 * Drives CSpeaker through checking, speaking, interruption and failure, judging it by its signals,
 * state, log and the sound it writes. The tests start from DefaultEngine and replace its sink,
 * program or voice, then call Check and run the event loop until the answer is in; only then do
 * they call Say. Signal spies are attached before the call whose signals they count.
 * SpeechLogCapture takes over the process-wide Qt message handler, so one instance may exist at a
 * time, and it is declared before the speaker so that it outlives it.
 */
#include "common/EventWait.h"
#include "common/TempDir.h"
#include "speech/CSpeaker.h"
#include "speech/WavHeader.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>

using speech::CSpeaker;
using speech::SpeechEngine;
using speech::SpeechState;

namespace {

// Ten characters: a caption of the kind the kiosk reads out.
const QString kSentence = QStringLiteral("欢迎来到图书馆阅览室");
// Has to be long enough to still be playing when the next Say or Stop arrives; had it ended by
// itself, finished would carry true and the interruption checks would fail.
const QString kLong = QStringLiteral(
    "这是一段很长的文字，用来检查新的朗读会立刻停止正在进行的朗读。"
    "读者每次触摸屏幕，原来的声音都应该马上停下来，不再继续。");

// What the kiosk logged under folivar.speech while a test ran.
class SpeechLogCapture {
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // capture; the destructor undoes the two in reverse order.
    SpeechLogCapture()
    {
        s_pCapture = this;
        m_prev = qInstallMessageHandler(&SpeechLogCapture::Handle);
    }
    ~SpeechLogCapture()
    {
        qInstallMessageHandler(m_prev);
        s_pCapture = nullptr;
    }
    // Returns a copy made under the lock, so a test can walk the lines while the speech thread
    // goes on appending.
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrLines;
    }

private:
    // Static because Qt takes a plain function pointer, hence the route through s_pCapture.
    // Nothing is passed on to m_prev, so messages of other categories are dropped while a capture
    // lives.
    static void Handle(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
    {
        if (s_pCapture && ctx.category && QByteArray(ctx.category) == "folivar.speech") {
            std::lock_guard<std::mutex> lock(s_pCapture->m_mutex);
            s_pCapture->m_arrLines.append(msg);
        }
    }
    static inline SpeechLogCapture* s_pCapture = nullptr;
    QtMessageHandler m_prev = nullptr;
    mutable std::mutex m_mutex;  // the speech thread logs too
    QStringList m_arrLines;
};

struct Audio {
    double seconds = 0;
    double rms = 0;  // of full scale
    double peak = 0;  // of full scale
};

// Reads a 16-bit WAV file whole and computes its length and loudness. A file that cannot be opened
// or parsed gives all zeros, which the caller's lower limits then reject.
Audio Measure(const QString& path)
{
    QFile f(path);
    Audio a;
    if (!f.open(QIODevice::ReadOnly))
        return a;
    const QByteArray bytes = f.readAll();
    speech::WavFormat fmt;
    if (speech::ParseWavHeader(bytes, fmt) != speech::WavParse::Ok)
        return a;
    const auto* p = reinterpret_cast<const qint16*>(bytes.constData() + fmt.dataOffset);
    // Counted from the bytes present, not from the length the header states. n covers all channels
    // together, hence the division by channels below: 44144 bytes with a 44-byte header, mono at
    // 22050 Hz, give 22050 samples and 1.0 s.
    const qsizetype n = (bytes.size() - fmt.dataOffset) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Scales to -1.0 up to just under 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
        const double v = p[i] / 32768.0;
        sum += v * v;
        a.peak = std::max(a.peak, std::abs(v));
    }
    a.seconds = double(n) / fmt.channels / fmt.sampleRate;
    // Without samples the mean would be 0/0, a NaN, so silence is reported instead.
    a.rms = n ? std::sqrt(sum / double(n)) : 0;
    return a;
}

// The sink is a GStreamer pipeline description; everything else stays as the kiosk uses it.
SpeechEngine EngineInto(const QString& strSink)
{
    SpeechEngine e = CSpeaker::DefaultEngine();
    e.strSink = strSink;
    return e;
}

// Waits until the speaker knows whether it can speak; skips (saying why)
// when the synthesizer is not installed on this machine.
#define REQUIRE_VOICE(speaker)                                                                                 \
    do {                                                                                                       \
        (speaker).Check();                                                                                     \
        ASSERT_TRUE(eventwait::Until([&] { return (speaker).State() != SpeechState::Checking; }, 10000));      \
        if (CSpeaker::DefaultEngine().strProgram.isEmpty())                                                    \
            GTEST_SKIP() << "espeak-ng is not installed (scripts/setup.sh installs it)";                       \
        ASSERT_TRUE((speaker).IsAvailable()) << "espeak-ng is installed but its Mandarin voice does not work"; \
    } while (0)

}  // namespace

// One real synthesis of a Chinese sentence through the whole path the kiosk
// plays it on, kept in a file instead of the sound card: it must be speech
// of a plausible length and loudness, and the volume must scale it.
TEST(Speaker, SpeaksAChineseSentenceAsAudibleSoundAtTheVolumeSet)
{
    TempDir dir("folivar-speech");
    Audio measured[2];
    const double volumes[2] = {1.0, 0.5};
    // Each volume gets its own speaker and its own file, so the second recording cannot overwrite
    // or extend the first.
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.qpath("say" + std::to_string(i) + ".wav");
        CSpeaker speaker(EngineInto(QStringLiteral("wavenc ! filesink location=\"%1\"").arg(path)));
        // A macro and not a function, because ASSERT_TRUE and GTEST_SKIP work by returning from
        // the function they stand in, which has to be the test itself.
        REQUIRE_VOICE(speaker);
        QSignalSpy finished(&speaker, &CSpeaker::finished);
        speaker.SetVolume(volumes[i]);
        speaker.Say(kSentence);
        ASSERT_TRUE(eventwait::Until([&] { return finished.count() > 0; }, 20000));
        EXPECT_EQ(finished.at(0).at(0).toString(), kSentence);
        EXPECT_TRUE(finished.at(0).at(1).toBool()) << "the sentence was not spoken to its end";
        // Read while the speaker still exists, so the file must already be complete when finished
        // is emitted.
        measured[i] = Measure(path);
    }
    const Audio& a = measured[0];
    // The 1e-9 floor keeps log10 away from zero: pure silence prints as -180 dBFS instead of minus
    // infinity.
    std::printf(
        "synthesized \"%s\" (10 characters): %.2f s, RMS %.1f dBFS, peak %.1f dBFS; at volume 0.5 RMS "
        "%.1f dBFS\n",
        kSentence.toUtf8().constData(), a.seconds, 20 * std::log10(std::max(a.rms, 1e-9)),
        20 * std::log10(std::max(a.peak, 1e-9)), 20 * std::log10(std::max(measured[1].rms, 1e-9)));
    EXPECT_GT(a.seconds, 0.5);
    EXPECT_LT(a.seconds, 10.0);
    // 0.02 of full scale is about -34 dBFS; the peak limit of 0.1 below is -20 dBFS.
    EXPECT_GT(a.rms, 0.02) << "the sound is near silence";
    EXPECT_GT(a.peak, 0.1);
    ASSERT_GT(measured[1].seconds, 0.5);
    // Volume is a linear factor on the amplitude: if the first RMS is 0.10, the second must lie
    // between 0.045 and 0.055. A cubic volume scale would give a ratio of 0.125 and fail.
    EXPECT_NEAR(measured[1].rms / a.rms, 0.5, 0.05);
}

// A new text cuts off the one being spoken; Stop ends it; the log holds
// every text said, and what the speaker reports matches.
TEST(Speaker, ANewTextOrStopEndsWhatIsSpoken)
{
    SpeechLogCapture log;
    // A clocked sink plays in real time, as a sound card would.
    CSpeaker speaker(EngineInto(QStringLiteral("fakesink sync=true")));
    REQUIRE_VOICE(speaker);
    QSignalSpy started(&speaker, &CSpeaker::started);
    QSignalSpy finished(&speaker, &CSpeaker::finished);

    speaker.Say(kLong);
    ASSERT_TRUE(eventwait::Until([&] { return started.count() == 1; }, 10000));
    EXPECT_EQ(started.at(0).at(0).toString(), kLong);
    EXPECT_TRUE(speaker.IsSpeaking());

    speaker.Say(kSentence);
    // No event loop runs between Say and this check, so Say itself must emit finished for the text
    // it cuts off, before it returns.
    ASSERT_GE(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(), kLong);
    EXPECT_FALSE(finished.at(0).at(1).toBool()) << "the long text claims to have been spoken to its end";
    ASSERT_TRUE(eventwait::Until([&] { return started.count() == 2; }, 10000));
    EXPECT_EQ(started.at(1).at(0).toString(), kSentence);
    ASSERT_TRUE(eventwait::Until([&] { return finished.count() == 2; }, 15000));
    EXPECT_EQ(finished.at(1).at(0).toString(), kSentence);
    EXPECT_TRUE(finished.at(1).at(1).toBool());
    EXPECT_EQ(speaker.State(), SpeechState::Idle);

    speaker.Say(kLong);
    ASSERT_TRUE(eventwait::Until([&] { return started.count() == 3; }, 10000));
    // Stop is held to the same rule: state and signal are checked at once, without waiting.
    speaker.Stop();
    EXPECT_EQ(speaker.State(), SpeechState::Idle);
    ASSERT_EQ(finished.count(), 3);
    EXPECT_FALSE(finished.at(2).at(1).toBool());
    // Nothing of the stopped text comes back later.
    eventwait::Pump(300);
    EXPECT_EQ(started.count(), 3);
    EXPECT_EQ(finished.count(), 3);

    // Spoken keeps the order, the repeats and the texts that were cut off, not just those spoken
    // to their end.
    EXPECT_EQ(speaker.Spoken(), (QStringList{kLong, kSentence, kLong}));
    QStringList said;
    for (const QString& line : log.Lines()) {
        // The prefix is five characters long, so mid(5) leaves the bare text for comparison.
        if (line.startsWith(QStringLiteral("say: ")))
            said << line.mid(5);
    }
    EXPECT_EQ(said, speaker.Spoken());
}

// Without the synthesizer or its voice the speaker says so once in the log,
// reports itself unavailable and speaks nothing.
TEST(Speaker, WithoutTheEngineItIsUnavailableAndSaysSoOnce)
{
    TempDir dir("folivar-speech");
    SpeechEngine noProgram = CSpeaker::DefaultEngine();
    noProgram.strProgram = dir.qpath("no-such-espeak-ng");
    SpeechEngine noVoice = CSpeaker::DefaultEngine();
    noVoice.strVoice = QStringLiteral("xx-none");
    SpeechEngine notInstalled = CSpeaker::DefaultEngine();
    notInstalled.strProgram.clear();
    struct Case {
        const char* what;
        SpeechEngine engine;
        // Set where the case needs a real program to ask; with none installed it would only repeat
        // the "not installed" case, so it is skipped.
        bool needsProgram;
    } cases[] = {
        {"the program is not there", noProgram, false},
        {"the program is not installed", notInstalled, false},
        {"the program has no such voice", noVoice, true},
    };
    for (const Case& c : cases) {
        if (c.needsProgram && c.engine.strProgram.isEmpty())
            continue;
        // A new capture for each case, so the count of one below applies to that case alone.
        SpeechLogCapture log;
        CSpeaker speaker(c.engine);
        QSignalSpy availability(&speaker, &CSpeaker::availabilityChanged);
        // Gives a check started by the constructor time to show itself; the state must stay
        // Checking until Check is called.
        eventwait::Pump(100);
        EXPECT_EQ(speaker.State(), SpeechState::Checking) << "checked before anyone asked";
        speaker.Check();
        ASSERT_TRUE(eventwait::Until([&] { return availability.count() > 0; }, 10000)) << c.what;
        EXPECT_FALSE(availability.at(0).at(0).toBool()) << c.what;
        EXPECT_EQ(speaker.State(), SpeechState::Unavailable) << c.what;
        // Said twice so that a notice logged on every refused text would show up as more than one
        // line.
        speaker.Say(kSentence);
        speaker.Say(kSentence);
        EXPECT_FALSE(speaker.IsSpeaking()) << c.what;
        EXPECT_TRUE(speaker.Spoken().isEmpty()) << c.what;
        const QStringList lines = log.Lines();
        EXPECT_EQ(lines.filter(QStringLiteral("read-aloud unavailable")).size(), 1) << c.what;
        EXPECT_TRUE(lines.filter(QStringLiteral("say:")).isEmpty()) << c.what;
    }
}

// A synthesizer that answers the check but then never produces sound is
// given up at its deadline; the caller never waits for it.
TEST(Speaker, AStuckSynthesizerIsGivenUpAtItsDeadline)
{
    TempDir dir("folivar-speech");
    const QString script = dir.qpath("espeak-ng");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\n"
            "case \"$1\" in --voices=*) echo 'Pty Language Age/Gender VoiceName'; "
            "echo ' 5  cmn --/M Chinese sit/cmn'; exit 0;; esac\n"
            "exec sleep 60\n");
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing; a newly created file also lacks the execute bit set next.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SpeechEngine engine = CSpeaker::DefaultEngine();
    engine.strProgram = script;
    engine.strSink = QStringLiteral("fakesink");
    SpeechLogCapture log;
    CSpeaker speaker(engine);
    speaker.Check();
    ASSERT_TRUE(eventwait::Until([&] { return speaker.State() != SpeechState::Checking; }, 10000));
    ASSERT_TRUE(speaker.IsAvailable());
    QSignalSpy finished(&speaker, &CSpeaker::finished);
    speaker.Say(kSentence);
    // The wait of 15 s is well short of the script's 60 s sleep, so finished can only come from
    // the speaker giving up, not from the script ending.
    ASSERT_TRUE(eventwait::Until([&] { return finished.count() == 1; }, 15000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_EQ(speaker.State(), SpeechState::Idle);
    EXPECT_EQ(log.Lines().filter(QStringLiteral("did not finish in time")).size(), 1);
}
