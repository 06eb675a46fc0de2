#pragma once

#include <QByteArray>

namespace speech {

// The format of a RIFF/WAVE stream of integer PCM, read from its first
// bytes. The synthesizer writes such a stream to its standard output with a
// placeholder length (it cannot know the length in advance), so the data
// chunk's stated size is not trusted: the samples run to the stream's end.
struct WavFormat {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int dataOffset = 0;  // where the samples begin
};

enum class WavParse { NeedMore, Ok, Invalid };

// Reads the header from the start of `bytes`. NeedMore: the header is not
// complete yet (more of the stream is needed); Invalid: not 16-bit integer
// PCM in a RIFF/WAVE container, or its header is larger than any real one.
WavParse ParseWavHeader(const QByteArray& bytes, WavFormat& format);

}  // namespace speech
