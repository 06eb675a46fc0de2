#pragma once

#include <cstdint>
#include <vector>

// The pieces of the SWF file format that the Flash movie writer needs:
// bit-packed records (RECT, MATRIX, shape records) and tags. All values
// are little-endian; coordinates are twips (1/20 pixel).
namespace demo::fixtures::swf {

// Writes bit fields most significant bit first, as SWF packs them, and
// whole bytes once aligned.
class BitWriter {
public:
    void writeUB(std::uint32_t value, int bits);
    void writeSB(std::int32_t value, int bits);
    // 16.16 fixed point written as a signed bit field.
    void writeFB(double value, int bits);
    // Pads with zero bits to the next byte boundary.
    void align();
    void writeU8(std::uint8_t value);
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    void append(const std::vector<std::uint8_t>& bytes);
    // The bytes written so far, after aligning.
    const std::vector<std::uint8_t>& bytes();

private:
    std::vector<std::uint8_t> m_arrBytes;
    int m_nBitPos = 0;  // bits already used in the last byte, 0 when aligned
};

// The fewest bits of a signed field holding every value given (at least 1).
int SignedBits(std::initializer_list<std::int32_t> values);
// The same for a 16.16 fixed-point field.
int FixedBits(std::initializer_list<double> values);

std::vector<std::uint8_t> EncodeRect(std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax);

// x' = scaleX*x + rotate1*y + tx, y' = rotate0*x + scaleY*y + ty. The scale
// part is left out when both scales are 1, the rotation part when both
// rotate terms are 0, as the format allows.
struct Matrix {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotate0 = 0.0;
    double rotate1 = 0.0;
    std::int32_t tx = 0;
    std::int32_t ty = 0;
};
std::vector<std::uint8_t> EncodeMatrix(const Matrix& m);

// A tag with its record header (short form below 63 bytes of body).
std::vector<std::uint8_t> Tag(int code, const std::vector<std::uint8_t>& body);

enum TagCode {
    TAG_END = 0,
    TAG_SHOW_FRAME = 1,
    TAG_DEFINE_SHAPE = 2,
    TAG_SET_BACKGROUND_COLOR = 9,
    TAG_PLACE_OBJECT2 = 26,
    TAG_FILE_ATTRIBUTES = 69,
};

struct Rgb {
    std::uint8_t r, g, b;
};

// Builds the body of one DefineShape: one fill style (solid, or a linear
// gradient from top to bottom of the bounds), no line style, and a single
// closed outline of straight and curved edges.
class ShapeBuilder {
public:
    explicit ShapeBuilder(std::uint16_t id) : m_nId(id) {}
    void solidFill(Rgb colour);
    // A vertical gradient over yMin..yMax from `top` to `bottom`.
    void verticalGradient(Rgb top, Rgb bottom, std::int32_t yMin, std::int32_t yMax);
    void moveTo(std::int32_t x, std::int32_t y);
    void lineTo(std::int32_t x, std::int32_t y);
    void curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
    // A closed circle of eight quadratic curves around (cx, cy).
    void circle(std::int32_t cx, std::int32_t cy, std::int32_t radius);
    std::vector<std::uint8_t> body() const;

private:
    struct Edge {
        bool bMove;
        bool bCurve;
        std::int32_t cx, cy, x, y;  // absolute positions
    };
    std::uint16_t m_nId;
    std::vector<std::uint8_t> m_arrFill;
    std::vector<Edge> m_arrEdges;
};

}  // namespace demo::fixtures::swf
