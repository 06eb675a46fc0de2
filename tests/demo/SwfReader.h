/*
 * Parses an uncompressed SWF movie held in memory and reports what it found. BitReader supplies
 * bit fields and little-endian numbers; readMovie uses it for the header, then goes from tag to
 * tag and hands each DefineShape body to readShape. Reading past the end does not throw: it yields
 * zeros and clears ok(), which the parsing functions test. The results, including the first error
 * met, are gathered in a Movie.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// An independent reader of uncompressed SWF files for tests: it walks the
// header and every tag and decodes DefineShape outlines, so a writer's
// mistakes show up as a file that does not parse or shapes that do not
// close.
namespace swftest {

class BitReader {
public:
    BitReader(const std::vector<std::uint8_t>& bytes, std::size_t pos = 0) : m_bytes(&bytes), m_pos(pos) {}
    bool ok() const { return m_ok; }
    std::size_t pos() const { return m_pos; }
    // Drops the unread rest of a partly used byte and does nothing on a byte boundary.
    void align()
    {
        if (m_bit) {
            m_bit = 0;
            ++m_pos;
        }
    }
    std::uint32_t ub(int bits)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos >= m_bytes->size()) {
                m_ok = false;
                return 0;
            }
            // Bits are taken from the high end of each byte: m_bit 0 is the bit worth 128.
            v = (v << 1) | (((*m_bytes)[m_pos] >> (7 - m_bit)) & 1u);
            if (++m_bit == 8) {
                m_bit = 0;
                ++m_pos;
            }
        }
        return v;
    }
    std::int32_t sb(int bits)
    {
        // A zero-width field stands for 0; going on would shift by -1 below.
        if (bits == 0)
            return 0;
        std::uint32_t v = ub(bits);
        // Extends the sign: the six bits 101100 are 44, the top bit is set, and filling the bits
        // above gives -20. A full 32-bit value needs no filling, and shifting by 32 would be
        // undefined.
        if (bits < 32 && (v & (1u << (bits - 1))))
            v |= ~((1u << bits) - 1u);
        return static_cast<std::int32_t>(v);
    }
    std::uint32_t u8()
    {
        align();
        return ub(8);
    }
    std::uint32_t u16()
    {
        // The low byte is read in a statement of its own because the operands of | may be
        // evaluated in either order.
        const std::uint32_t lo = u8();
        return lo | (u8() << 8);
    }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        return lo | (u16() << 16);
    }

private:
    // A pointer keeps the reader assignable, which readMovie relies on. The vector must outlive
    // the reader.
    const std::vector<std::uint8_t>* m_bytes;
    std::size_t m_pos;
    int m_bit = 0;
    bool m_ok = true;
};

struct Rect {
    std::int32_t xMin, xMax, yMin, yMax;
};

inline Rect readRect(BitReader& r)
{
    r.align();
    const int n = static_cast<int>(r.ub(5));
    // Braces guarantee evaluation from left to right, so the four fields are read in file order.
    // For the bytes 30 0a 00 a0 the width is 00110, or 6, and the values are 0, 20, 0 and 20.
    Rect rc{r.sb(n), r.sb(n), r.sb(n), r.sb(n)};
    r.align();
    return rc;
}

inline void skipMatrix(BitReader& r)
{
    r.align();
    if (r.ub(1)) {
        const int n = static_cast<int>(r.ub(5));
        // The value is thrown away, so it does not matter that 2 * n can exceed the 32 bits ub can
        // return.
        r.ub(2 * n);
    }
    if (r.ub(1)) {
        const int n = static_cast<int>(r.ub(5));
        r.ub(2 * n);
    }
    // Scale and rotation are optional, each behind a flag bit; the translation is always present.
    const int n = static_cast<int>(r.ub(5));
    r.ub(2 * n);
    r.align();
}

struct Movie {
    std::string error;  // empty when the whole file parsed
    std::string signature;
    int version = 0;
    std::uint32_t lengthField = 0;
    Rect stage{};
    double fps = 0;
    int frameCount = 0;
    int showFrames = 0;
    std::map<int, int> tagCounts;
    int shapes = 0;
    int openOutlines = 0;  // shapes whose subpaths do not return to their start
    bool endsWithEndTag = false;
};

// Decodes one DefineShape body; false when a record is malformed or a
// point of the outline lies outside the shape's declared bounds. Counts
// subpaths that do not close.
inline bool readShape(const std::vector<std::uint8_t>& bytes, std::size_t pos, std::size_t end, int& open)
{
    BitReader r(bytes, pos);
    r.u16();  // id
    const Rect bounds = readRect(r);
    bool inside = true;
    auto check = [&](std::int64_t px, std::int64_t py) {
        // Once one point has fallen outside, the result stays false.
        inside = inside && px >= bounds.xMin && px <= bounds.xMax && py >= bounds.yMin && py <= bounds.yMax;
    };
    const std::uint32_t fills = r.u8();
    for (std::uint32_t i = 0; i < fills; ++i) {
        const std::uint32_t type = r.u8();
        if (type == 0x00) {
            // Colours in this tag are three bytes, without alpha.
            r.u8(), r.u8(), r.u8();
        } else if (type == 0x10 || type == 0x12) {
            skipMatrix(r);
            // Each gradient stop takes four bytes, a ratio and a colour.
            const std::uint32_t n = r.u8() & 0x0f;
            for (std::uint32_t k = 0; k < n; ++k)
                r.u8(), r.u8(), r.u8(), r.u8();
        } else {
            return false;
        }
    }
    const std::uint32_t lines = r.u8();
    for (std::uint32_t i = 0; i < lines; ++i)
        r.u16(), r.u8(), r.u8(), r.u8();
    r.align();
    const int fillBits = static_cast<int>(r.ub(4));
    const int lineBits = static_cast<int>(r.ub(4));
    std::int64_t x = 0, y = 0, startX = 0, startY = 0;
    bool drawing = false;
    for (;;) {
        if (!r.ok() || r.pos() > end)
            return false;
        if (r.ub(1) == 0) {
            const std::uint32_t flags = r.ub(5);
            if (flags == 0)
                break;  // EndShapeRecord
            if (flags & 0x10)
                return false;  // new styles: not written by the movie writer
            if (flags & 0x01) {
                // A move ends the previous subpath, so its closure is tested before the start
                // point is replaced.
                if (drawing && (x != startX || y != startY))
                    ++open;
                const int n = static_cast<int>(r.ub(5));
                // A move gives an absolute position, while the edges below give steps from the
                // current point.
                x = startX = r.sb(n);
                y = startY = r.sb(n);
                check(x, y);
                drawing = true;
            }
            // Style indices are only skipped, but with the widths read above, or the records after
            // them would be misread.
            if (flags & 0x02)
                r.ub(fillBits);
            if (flags & 0x04)
                r.ub(fillBits);
            if (flags & 0x08)
                r.ub(lineBits);
        } else if (r.ub(1) == 1) {
            // Edge widths are stored less two, so a stored 4 means six-bit steps.
            const int n = static_cast<int>(r.ub(4)) + 2;
            if (r.ub(1)) {
                x += r.sb(n);
                y += r.sb(n);
            } else if (r.ub(1)) {
                y += r.sb(n);
            } else {
                x += r.sb(n);
            }
            check(x, y);
        } else {
            // A curve has a control point, then an end point measured from it. Both have to lie
            // within the bounds.
            const int n = static_cast<int>(r.ub(4)) + 2;
            x += r.sb(n);
            y += r.sb(n);
            check(x, y);
            x += r.sb(n);
            y += r.sb(n);
            check(x, y);
        }
    }
    // The last subpath has no move after it to trigger the test.
    if (drawing && (x != startX || y != startY))
        ++open;
    r.align();
    // The records must use up the body exactly. This also catches data that ran out, whose zeros
    // look like an end record.
    return inside && r.ok() && r.pos() == end;
}

inline Movie readMovie(const std::vector<std::uint8_t>& bytes)
{
    Movie m;
    // Signature, version and length take 3 + 1 + 4 bytes.
    if (bytes.size() < 8) {
        m.error = "shorter than a header";
        return m;
    }
    m.signature.assign(bytes.begin(), bytes.begin() + 3);
    BitReader r(bytes, 3);
    m.version = static_cast<int>(r.u8());
    m.lengthField = r.u32();
    m.stage = readRect(r);
    // The rate is 8.8 fixed point: 24 frames a second is stored as 6144.
    m.fps = r.u16() / 256.0;
    m.frameCount = static_cast<int>(r.u16());
    while (r.ok() && r.pos() < bytes.size()) {
        const std::uint32_t header = r.u16();
        // The upper ten bits are the tag code and the lower six the length; 0x3f there means that
        // a 32-bit length follows.
        const int code = static_cast<int>(header >> 6);
        std::uint32_t length = header & 0x3f;
        if (length == 0x3f)
            length = r.u32();
        const std::size_t body = r.pos();
        if (!r.ok() || body + length > bytes.size()) {
            m.error = "tag " + std::to_string(code) + " runs past the end";
            return m;
        }
        ++m.tagCounts[code];
        if (code == 1)
            ++m.showFrames;
        if (code == 2) {
            ++m.shapes;
            if (!readShape(bytes, body, body + length, m.openOutlines)) {
                m.error = "malformed DefineShape";
                return m;
            }
        }
        if (code == 0) {
            // Bytes after the end tag make this false. A file without an end tag also leaves it
            // false but may have no error, so callers check both.
            m.endsWithEndTag = body + length == bytes.size();
            break;
        }
        // Starts afresh at the next tag, however much of this body was read.
        r = BitReader(bytes, body + length);
    }
    if (!r.ok())
        m.error = "truncated";
    return m;
}

}  // namespace swftest
