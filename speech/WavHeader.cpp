#include "speech/WavHeader.h"

#include <cstdint>

namespace speech {

namespace {

// Real headers are 44 bytes, or a few more with a LIST chunk; a stream whose
// samples have not begun after this much is not what the synthesizer writes.
constexpr int kMaxHeaderBytes = 4096;

quint32 ReadLe32(const QByteArray& b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

quint16 ReadLe16(const QByteArray& b, int at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

}  // namespace

WavParse ParseWavHeader(const QByteArray& bytes, WavFormat& format)
{
    if (bytes.size() < 12)
        return WavParse::NeedMore;
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return WavParse::Invalid;
    WavFormat found;
    bool bHaveFormat = false;
    qsizetype at = 12;
    while (true) {
        if (at > kMaxHeaderBytes)
            return WavParse::Invalid;
        if (bytes.size() < at + 8)
            return WavParse::NeedMore;
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = ReadLe32(bytes, int(at + 4));
        if (id == "data") {
            if (!bHaveFormat)
                return WavParse::Invalid;
            found.dataOffset = int(at + 8);
            format = found;
            return WavParse::Ok;
        }
        if (size > quint32(kMaxHeaderBytes))
            return WavParse::Invalid;
        if (bytes.size() < at + 8 + qsizetype(size))
            return WavParse::NeedMore;
        if (id == "fmt ") {
            if (size < 16)
                return WavParse::Invalid;
            const int at0 = int(at + 8);
            const quint16 tag = ReadLe16(bytes, at0);
            found.channels = ReadLe16(bytes, at0 + 2);
            found.sampleRate = int(ReadLe32(bytes, at0 + 4));
            found.bitsPerSample = ReadLe16(bytes, at0 + 14);
            // 1: integer PCM. Only 16-bit samples are played.
            if (tag != 1 || found.bitsPerSample != 16 || found.channels < 1 || found.channels > 2
                || found.sampleRate < 8000 || found.sampleRate > 96000)
                return WavParse::Invalid;
            bHaveFormat = true;
        }
        // Chunks are padded to an even length.
        at += 8 + qsizetype(size) + (size & 1);
    }
}

}  // namespace speech
