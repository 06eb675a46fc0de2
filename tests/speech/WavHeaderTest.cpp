/*
 * Builds WAV headers byte by byte and checks how ParseWavHeader answers: Ok with format and sample
 * offset, NeedMore for a header cut short, Invalid for one it must refuse. Fmt and Riff assemble
 * the chunks from the little-endian helpers, so a case differs from a good header just in the
 * values passed.
 */
#include "speech/WavHeader.h"

#include <gtest/gtest.h>

using speech::ParseWavHeader;
using speech::WavFormat;
using speech::WavParse;

namespace {

// Lowest byte first, whatever the machine's own order: 16 becomes 10 00 00 00 in hex.
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray Le16(quint16 v)
{
    return Le32(v).left(2);
}

// A 24-byte chunk: 8 bytes of name and size, then 16 of content. Byte rate and block size are
// derived; 22050 Hz mono at 16 bits gives 44100 and 2.
QByteArray Fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    return QByteArray("fmt ") + Le32(16) + Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * channels * bits / 8)
           + Le16(quint16(channels * bits / 8)) + Le16(bits);
}

QByteArray Riff(const QByteArray& chunks)
{
    // The synthesizer's stream states a placeholder length.
    return QByteArray("RIFF") + Le32(0x7ffff024) + "WAVE" + chunks;
}

}  // namespace

TEST(WavHeader, ReadsTheFormatAndWhereTheSamplesBegin)
{
    const QByteArray plain = Riff(Fmt(1, 1, 22050, 16) + "data" + Le32(0x7ffff000)) + QByteArray(10, 'x');
    // The LIST chunk states 5 bytes but takes 6, as RIFF pads odd sizes. The offset is thus 12 +
    // 14 + 24 + 8 = 58; ignoring the pad byte would misplace every later chunk.
    const QByteArray withList =
        Riff(QByteArray("LIST") + Le32(5) + "abcde" + '\0' + Fmt(1, 2, 44100, 16) + "data" + Le32(0)) + "xx";
    struct Case {
        const char* what;
        QByteArray bytes;
        int rate, channels, offset;
    } cases[] = {
        {"the synthesizer's 44-byte header", plain, 22050, 1, 44},
        {"a padded odd-sized chunk before the format", withList, 44100, 2, 58},
    };
    for (const Case& c : cases) {
        WavFormat f;
        ASSERT_EQ(ParseWavHeader(c.bytes, f), WavParse::Ok) << c.what;
        EXPECT_EQ(f.sampleRate, c.rate) << c.what;
        EXPECT_EQ(f.channels, c.channels) << c.what;
        EXPECT_EQ(f.dataOffset, c.offset) << c.what;
    }
}

TEST(WavHeader, WaitsForARestOfTheHeaderAndRefusesWhatItCannotPlay)
{
    const QByteArray good = Riff(Fmt(1, 1, 22050, 16) + "data" + Le32(0));
    // Every cut of the header short of its end asks for more.
    for (int n = 0; n < good.size(); ++n) {
        WavFormat f;
        EXPECT_EQ(ParseWavHeader(good.left(n), f), WavParse::NeedMore) << n << " bytes";
    }
    // These must give Invalid, not NeedMore, or a caller would go on collecting bytes that cannot
    // help; the huge chunk would have it wait for 1 GiB.
    struct Case {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"not RIFF", QByteArray("RIFX") + good.mid(4)},
        {"8-bit samples", Riff(Fmt(1, 1, 22050, 8) + "data" + Le32(0))},
        {"floating point", Riff(Fmt(3, 1, 22050, 16) + "data" + Le32(0))},
        {"data before the format", Riff(QByteArray("data") + Le32(0) + Fmt(1, 1, 22050, 16))},
        {"a chunk claiming a huge size", Riff(QByteArray("junk") + Le32(0x40000000) + "data")},
        {"no rate", Riff(Fmt(1, 1, 0, 16) + "data" + Le32(0))},
    };
    for (const Case& c : bad) {
        WavFormat f;
        EXPECT_EQ(ParseWavHeader(c.bytes, f), WavParse::Invalid) << c.what;
    }
}
