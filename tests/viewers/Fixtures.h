#pragma once

// Files the viewer tests open: a hand-built Flash movie and PDFs written
// with Qt, made fresh by each test.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cstdint>
#include <vector>

namespace fixtures {

// Writes bit fields most significant bit first, as Flash files store them.
class BitWriter {
public:
    void bits(uint32_t value, int nBits)
    {
        for (int i = nBits - 1; i >= 0; --i) {
            m_cur = uint8_t(m_cur << 1 | ((value >> i) & 1u));
            if (++m_nUsed == 8)
                flush();
        }
    }
    void sbits(int32_t value, int nBits) { bits(uint32_t(value) & ((1u << nBits) - 1u), nBits); }
    void align()
    {
        if (m_nUsed > 0) {
            m_cur = uint8_t(m_cur << (8 - m_nUsed));
            flush();
        }
    }
    void u8(uint8_t v) { align(); m_bytes.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v & 0xff)); u8(uint8_t(v >> 8)); }
    QByteArray take() { align(); return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size())); }

private:
    void flush() { m_bytes.push_back(m_cur); m_cur = 0; m_nUsed = 0; }
    std::vector<uint8_t> m_bytes;
    uint8_t m_cur = 0;
    int m_nUsed = 0;
};

inline void Rect(BitWriter& w, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    const int n = 16;  // enough for every coordinate used here, in twips
    w.bits(n, 5);
    w.sbits(xMin, n); w.sbits(xMax, n); w.sbits(yMin, n); w.sbits(yMax, n);
    w.align();
}

inline QByteArray Tag(int nCode, const QByteArray& body)
{
    BitWriter w;
    if (body.size() < 63) {
        w.u16(uint16_t(nCode << 6 | int(body.size())));
    } else {
        w.u16(uint16_t(nCode << 6 | 0x3f));
        const uint32_t n = uint32_t(body.size());
        w.u16(uint16_t(n & 0xffff)); w.u16(uint16_t(n >> 16));
    }
    return w.take() + body;
}

// A valid one-frame Flash movie, 550 x 400 pixels: a dark blue stage with a
// red rectangle in the middle.
inline QByteArray MinimalSwf()
{
    BitWriter rest;
    Rect(rest, 0, 11000, 0, 8000);          // frame size in twips
    rest.u16(12 << 8);                        // 12 frames per second (8.8 fixed)
    rest.u16(1);                              // one frame
    QByteArray body = rest.take();

    BitWriter bg; bg.u8(0x10); bg.u8(0x20); bg.u8(0x60);
    body += Tag(9, bg.take());                // SetBackgroundColor

    BitWriter shape;
    shape.u16(1);                             // character id
    Rect(shape, 2000, 9000, 2000, 6000);      // bounds
    shape.u8(1); shape.u8(0x00); shape.u8(0xe0); shape.u8(0x20); shape.u8(0x20);  // one solid red fill
    shape.u8(0);                              // no line styles
    shape.bits(1, 4); shape.bits(0, 4);       // fill bits, line bits
    // Style change: select fill 1, move to (2000, 2000).
    shape.bits(0, 1); shape.bits(0, 1); shape.bits(0, 1); shape.bits(1, 1); shape.bits(0, 1); shape.bits(1, 1);
    shape.bits(15, 5); shape.sbits(2000, 15); shape.sbits(2000, 15);
    shape.bits(1, 1);                         // fill style 1
    const int edges[4][2] = {{7000, 0}, {0, 4000}, {-7000, 0}, {0, -4000}};
    for (const auto& e : edges) {
        shape.bits(1, 1); shape.bits(1, 1);   // edge, straight
        shape.bits(15 - 2, 4);                // 15 bits per delta
        shape.bits(1, 1);                     // general line
        shape.sbits(e[0], 15); shape.sbits(e[1], 15);
    }
    shape.bits(0, 6);                         // end of shape
    body += Tag(2, shape.take());             // DefineShape

    BitWriter place;
    place.u8(0x06);                           // has character, has matrix
    place.u16(1);                             // depth
    place.u16(1);                             // character id
    place.bits(0, 1); place.bits(0, 1);       // no scale, no rotation
    place.bits(0, 5);                         // no translation
    body += Tag(26, place.take());            // PlaceObject2
    body += Tag(1, {});                       // ShowFrame
    body += Tag(0, {});                       // End

    BitWriter head;
    head.u8('F'); head.u8('W'); head.u8('S'); head.u8(10);
    const uint32_t nLength = uint32_t(8 + body.size());
    head.u16(uint16_t(nLength & 0xffff)); head.u16(uint16_t(nLength >> 16));
    return head.take() + body;
}

// Writes a PDF of nPages A4 pages, each saying which page it is.
inline void WritePdf(const QString& strPath, int nPages)
{
    QPdfWriter writer(strPath);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    painter.setFont(font);
    for (int i = 0; i < nPages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(40, 40, 500, 120), QColor(230, 240, 255));
        painter.drawText(QRect(40, 40, 500, 120), Qt::AlignCenter,
                         QStringLiteral("第 %1 页 / Page %1").arg(i + 1));
        painter.drawRect(QRect(40, 200, 500, 560));
    }
}

} // namespace fixtures
