/*
 * Encodes SWF records as bytes, from single bit fields up to complete tags. Variable-width records
 * first measure the widest value they hold, write that width, then write the values with it.
 * Records are joined as whole bytes, so appending one first closes a partly filled byte.
 * ShapeBuilder keeps its outline in absolute points, and body() walks it twice: once for the
 * bounds, once to write the differences between points.
 */
#include "demo/SwfWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo::fixtures::swf {

// Takes the low `bits` bits, highest first; the width must lie between 0 and 32, and 0 writes
// nothing. In an empty writer, 5 in 3 bits gives the byte 0xA0.
void BitWriter::writeUB(std::uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i) {
        // A byte is added when its first bit arrives and starts as zero, so unused bits at its end
        // are already the padding.
        if (m_nBitPos == 0)
            m_arrBytes.push_back(0);
        if ((value >> i) & 1u)
            m_arrBytes.back() |= static_cast<std::uint8_t>(0x80u >> m_nBitPos);
        m_nBitPos = (m_nBitPos + 1) % 8;
    }
}

// For example, -3 in 3 bits is written as 101. The full width has its own mask because shifting a
// 32-bit value by 32 is undefined.
void BitWriter::writeSB(std::int32_t value, int bits)
{
    // Two's complement cut to `bits`: the caller sized the field with
    // SignedBits, so the sign bit survives.
    writeUB(static_cast<std::uint32_t>(value) & (bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u)), bits);
}

void BitWriter::writeFB(double value, int bits)
{
    // 1.5 becomes 98304. FixedBits rounds in the same way, so a width it returned fits the number
    // written here.
    writeSB(static_cast<std::int32_t>(std::lround(value * 65536.0)), bits);
}

void BitWriter::align()
{
    // The last byte is already padded with zeros, so resetting the position is enough to send the
    // next bit to a new byte.
    m_nBitPos = 0;
}

void BitWriter::writeU8(std::uint8_t value)
{
    align();
    m_arrBytes.push_back(value);
}

void BitWriter::writeU16(std::uint16_t value)
{
    writeU8(static_cast<std::uint8_t>(value & 0xff));
    writeU8(static_cast<std::uint8_t>(value >> 8));
}

void BitWriter::writeU32(std::uint32_t value)
{
    writeU16(static_cast<std::uint16_t>(value & 0xffff));
    writeU16(static_cast<std::uint16_t>(value >> 16));
}

void BitWriter::append(const std::vector<std::uint8_t>& bytes)
{
    align();
    m_arrBytes.insert(m_arrBytes.end(), bytes.begin(), bytes.end());
}

// Not const, because reading the bytes also closes the current one: bits written afterwards start
// a new byte. The reference points into the writer, so the encoders here return a copy.
const std::vector<std::uint8_t>& BitWriter::bytes()
{
    align();
    return m_arrBytes;
}

// Negative values are measured as -v - 1, since the negative range reaches one further: -4 fits in
// 3 bits while 4 needs 4. The sum is done in 64 bits so that the lowest 32-bit value can be
// negated.
int SignedBits(std::initializer_list<std::int32_t> values)
{
    int bits = 1;
    for (std::int32_t v : values) {
        // A signed field of n bits holds -2^(n-1) .. 2^(n-1)-1.
        const std::int64_t magnitude = v < 0 ? -static_cast<std::int64_t>(v) - 1 : v;
        int n = 1;
        while ((magnitude >> (n - 1)) != 0)
            ++n;
        bits = std::max(bits, n);
    }
    return bits;
}

int FixedBits(std::initializer_list<double> values)
{
    int bits = 1;
    for (double v : values)
        bits = std::max(bits, SignedBits({static_cast<std::int32_t>(std::lround(v * 65536.0))}));
    return bits;
}

std::vector<std::uint8_t> EncodeRect(std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax)
{
    // For 0..11000 by 0..8000 the width is 15, so the record takes 5 + 4 * 15 = 65 bits, padded to
    // 9 bytes. The width itself is stored in 5 bits and so must not exceed 31.
    const int bits = SignedBits({xMin, xMax, yMin, yMax});
    BitWriter w;
    w.writeUB(static_cast<std::uint32_t>(bits), 5);
    w.writeSB(xMin, bits);
    w.writeSB(xMax, bits);
    w.writeSB(yMin, bits);
    w.writeSB(yMax, bits);
    return w.bytes();
}

std::vector<std::uint8_t> EncodeMatrix(const Matrix& m)
{
    BitWriter w;
    // One differing scale causes both to be written, as they share a flag and a width. An identity
    // matrix shrinks to 7 zero bits, one byte.
    const bool hasScale = m.scaleX != 1.0 || m.scaleY != 1.0;
    w.writeUB(hasScale ? 1 : 0, 1);
    if (hasScale) {
        const int bits = FixedBits({m.scaleX, m.scaleY});
        w.writeUB(static_cast<std::uint32_t>(bits), 5);
        w.writeFB(m.scaleX, bits);
        w.writeFB(m.scaleY, bits);
    }
    const bool hasRotate = m.rotate0 != 0.0 || m.rotate1 != 0.0;
    w.writeUB(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        const int bits = FixedBits({m.rotate0, m.rotate1});
        w.writeUB(static_cast<std::uint32_t>(bits), 5);
        w.writeFB(m.rotate0, bits);
        w.writeFB(m.rotate1, bits);
    }
    // A zero translation is written with no bits at all.
    const int bits = (m.tx == 0 && m.ty == 0) ? 0 : SignedBits({m.tx, m.ty});
    w.writeUB(static_cast<std::uint32_t>(bits), 5);
    if (bits > 0) {
        w.writeSB(m.tx, bits);
        w.writeSB(m.ty, bits);
    }
    return w.bytes();
}

std::vector<std::uint8_t> Tag(int code, const std::vector<std::uint8_t>& body)
{
    BitWriter w;
    // A length field of 63 is the mark of the long form, so a body of exactly 63 bytes must use it
    // too. In the short form, code 26 with 20 bytes gives 1684, stored as 94 06.
    if (body.size() < 63) {
        w.writeU16(static_cast<std::uint16_t>((code << 6) | static_cast<int>(body.size())));
    } else {
        w.writeU16(static_cast<std::uint16_t>((code << 6) | 0x3f));
        w.writeU32(static_cast<std::uint32_t>(body.size()));
    }
    w.append(body);
    return w.bytes();
}

void ShapeBuilder::solidFill(Rgb colour)
{
    // Both fill methods assign the whole style, so the last call before body() wins.
    m_arrFill = {0x00, colour.r, colour.g, colour.b};
}

void ShapeBuilder::verticalGradient(Rgb top, Rgb bottom, std::int32_t yMin, std::int32_t yMax)
{
    // The gradient square runs from -16384 to 16384 twips along x; turn it
    // a quarter so that it runs down the shape from yMin to yMax.
    const double s = (yMax - yMin) / 32768.0;
    Matrix m;
    // The scales must be cleared, as their default of 1 would mix into the quarter turn. With yMin
    // = 0 and yMax = 8000, the gradient's x = -16384 lands on y = -4000 + 4000 = 0, and x = 16384
    // on 8000.
    m.scaleX = 0.0;
    m.scaleY = 0.0;
    m.rotate0 = s;
    m.rotate1 = -s;
    m.tx = 0;
    m.ty = (yMin + yMax) / 2;
    m_arrFill = {0x10};
    const auto matrix = EncodeMatrix(m);
    m_arrFill.insert(m_arrFill.end(), matrix.begin(), matrix.end());
    // Spread pad, normal RGB interpolation, two stops.
    m_arrFill.insert(m_arrFill.end(), {0x02, 0, top.r, top.g, top.b, 255, bottom.r, bottom.g, bottom.b});
}

void ShapeBuilder::moveTo(std::int32_t x, std::int32_t y)
{
    // An outline has to begin with a move, because body() selects the fill style on the first one.
    // circle() adds its own.
    m_arrEdges.push_back({true, false, 0, 0, x, y});
}

void ShapeBuilder::lineTo(std::int32_t x, std::int32_t y)
{
    m_arrEdges.push_back({false, false, 0, 0, x, y});
}

void ShapeBuilder::curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y)
{
    m_arrEdges.push_back({false, true, cx, cy, x, y});
}

void ShapeBuilder::circle(std::int32_t cx, std::int32_t cy, std::int32_t radius)
{
    // Eight arcs of 45 degrees; each control point lies on the bisector at
    // radius / cos(22.5 degrees). Absolute points keep rounding from adding up.
    const double step = std::numbers::pi / 4.0;
    // For a radius of 800 this is about 866; the first arc gets its control point at (800, 331)
    // and ends at (566, 566).
    const double control = radius / std::cos(step / 2.0);
    moveTo(cx + radius, cy);
    for (int i = 1; i <= 8; ++i) {
        const double mid = (i - 0.5) * step;
        const double end = i * step;
        curveTo(cx + static_cast<std::int32_t>(std::lround(control * std::cos(mid))),
                cy + static_cast<std::int32_t>(std::lround(control * std::sin(mid))),
                i == 8 ? cx + radius : cx + static_cast<std::int32_t>(std::lround(radius * std::cos(end))),
                i == 8 ? cy : cy + static_cast<std::int32_t>(std::lround(radius * std::sin(end))));
    }
}

std::vector<std::uint8_t> ShapeBuilder::body() const
{
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool first = true;
    auto grow = [&](std::int32_t x, std::int32_t y) {
        // The first point replaces the zero start values, so the origin does not widen the bounds
        // of a shape lying away from it.
        if (first) {
            xMin = xMax = x;
            yMin = yMax = y;
            first = false;
        }
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    };
    for (const Edge& e : m_arrEdges) {
        // A quadratic curve stays inside the triangle of its three points, so counting the control
        // point keeps the curve within the bounds, though they may be larger than needed.
        if (e.bCurve)
            grow(e.cx, e.cy);
        grow(e.x, e.y);
    }

    BitWriter w;
    w.writeU16(m_nId);
    w.append(EncodeRect(xMin, xMax, yMin, yMax));
    // FILLSTYLEARRAY with one style, LINESTYLEARRAY empty.
    w.writeU8(m_arrFill.empty() ? 0 : 1);
    w.append(m_arrFill);
    w.writeU8(0);
    w.writeUB(1, 4);  // NumFillBits
    w.writeUB(0, 4);  // NumLineBits

    // Edges are written relative to the pen, whereas moves carry absolute coordinates.
    std::int32_t penX = 0, penY = 0;
    bool styled = false;
    for (const Edge& e : m_arrEdges) {
        if (e.bMove) {
            // StyleChangeRecord: move, and pick fill style 1 on the first move.
            w.writeUB(0, 1);
            w.writeUB(0, 1);  // StateNewStyles
            w.writeUB(0, 1);  // StateLineStyle
            // The fill is picked once and stays in force for later moves. Its index goes after the
            // move coordinates, as the record's field order demands.
            w.writeUB(styled ? 0 : 1, 1);  // StateFillStyle1
            w.writeUB(0, 1);  // StateFillStyle0
            w.writeUB(1, 1);  // StateMoveTo
            const int bits = SignedBits({e.x, e.y});
            w.writeUB(static_cast<std::uint32_t>(bits), 5);
            w.writeSB(e.x, bits);
            w.writeSB(e.y, bits);
            if (!styled)
                w.writeUB(1, 1);  // FillStyle1 = 1 (NumFillBits wide)
            styled = true;
        } else if (!e.bCurve) {
            const std::int32_t dx = e.x - penX, dy = e.y - penY;
            // The format stores the width less 2 in 4 bits, so widths run from 2 to 17 and a
            // difference must lie within -65536..65535. A dx of 11000 needs 15 bits and stores 13.
            const int bits = std::max(2, SignedBits({dx, dy}));
            w.writeUB(1, 1);  // edge
            w.writeUB(1, 1);  // straight
            w.writeUB(static_cast<std::uint32_t>(bits - 2), 4);
            w.writeUB(1, 1);  // general line
            w.writeSB(dx, bits);
            w.writeSB(dy, bits);
        } else {
            // The control point is relative to the pen, the end point to the control point. From
            // (0, 100) through (50, 20) to (100, 100) the values are 50, -80, 50, 80, each in 8
            // bits.
            const std::int32_t cdx = e.cx - penX, cdy = e.cy - penY;
            const std::int32_t adx = e.x - e.cx, ady = e.y - e.cy;
            const int bits = std::max(2, SignedBits({cdx, cdy, adx, ady}));
            w.writeUB(1, 1);  // edge
            w.writeUB(0, 1);  // curved
            w.writeUB(static_cast<std::uint32_t>(bits - 2), 4);
            w.writeSB(cdx, bits);
            w.writeSB(cdy, bits);
            w.writeSB(adx, bits);
            w.writeSB(ady, bits);
        }
        penX = e.x;
        penY = e.y;
    }
    // Six zero bits read as a style change with no flags set. The moves above set StateMoveTo, so
    // they cannot be mistaken for this end mark.
    w.writeUB(0, 6);  // EndShapeRecord
    return w.bytes();
}

}  // namespace demo::fixtures::swf
