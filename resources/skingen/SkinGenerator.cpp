// Draws the kiosk's skin: the background, the bitmap buttons, the slider
// thumbs, the tree's item images and the program icon, each saved as
// <number>.png. Run at build time, so the skin is redrawn from this file.
//   folivar-skingen <output folder>
#include "platform/ui/SkinColours.h"
#include "resources/resource.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// The bitmaps are drawn in the skin's calm palette.
constexpr const platform::ui::SkinColours& kSkin = platform::ui::kCalmSkin;
// The QRgb constructor drops any alpha, so these are opaque; translucent tones are built channel
// by channel where they are needed.
const QColor kPaper(kSkin.paper);
const QColor kPaperDark(kSkin.paperDark);
const QColor kPaperLight(kSkin.paperLight);
const QColor kTeal(kSkin.teal);
const QColor kTealDark(kSkin.tealDark);
const QColor kTealLight(kSkin.tealLight);
const QColor kBrass(kSkin.brass);
const QColor kBand(kSkin.band);
const QColor kTreeBlue(kSkin.treeTile);

// Both families must be installed where the generator runs. Qt quietly puts another font in place
// of a missing one, and the captions then change shape and width.
const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

// Set by main() before the first save(), which puts it in front of every file name.
QString g_outDir;
// Cleared by a failed save() and never set again; main() turns it into the exit code.
bool g_ok = true;

// An opaque canvas has no alpha channel and starts in the paper colour; the other kind starts
// fully transparent, so what lies outside a rounded shape stays clear. The fill is needed either
// way, since a new QImage holds undefined pixels.
QImage canvas(int w, int h, bool opaque = false)
{
    QImage img(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    img.fill(opaque ? kPaper : Qt::transparent);
    return img;
}

// A failed write is reported and remembered but does not stop the run, so one run names every
// picture that could not be written.
void save(int id, const QImage& img)
{
    const QString file = g_outDir + QStringLiteral("/%1.png").arg(id);
    if (!img.save(file)) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
        g_ok = false;
    }
}

// Sizes are in pixels rather than points, so the text keeps its proportion to the fixed-size
// pictures whatever resolution the platform reports.
QFont font(const QString& family, int pixelSize, int weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Render hints belong to one painter and do not carry over, so each function that makes a picture
// calls this right after opening its painter.
void prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// ---- icons, drawn into a square of side s centred at c, in colour ink ----

using Glyph = std::function<void(QPainter&, QPointF c, qreal s, QColor ink)>;

// As in the other glyphs, positions and pen widths are fractions of s, so the drawing scales as a
// whole. A glyph leaves its own pen and brush set on the painter; the caller sets them again
// before drawing more.
void glyphNewspaper(QPainter& p, QPointF c, qreal s, QColor ink)
{
    const QRectF r(c.x() - s * 0.42, c.y() - s * 0.36, s * 0.84, s * 0.72);
    p.setPen(QPen(ink, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, s * 0.06, s * 0.06);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(r.left() + s * 0.12, r.top() + s * 0.12, s * 0.26, s * 0.2));
    p.setPen(QPen(ink, s * 0.055, Qt::SolidLine, Qt::RoundCap));
    // Three short lines start at 0.46 s, to the right of the filled block, which ends at 0.38 s.
    // The two full-width lines below begin under the block, which reaches down to 0.32 s.
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + s * (0.16 + 0.1 * i);
        p.drawLine(QPointF(r.left() + s * 0.46, y), QPointF(r.right() - s * 0.12, y));
    }
    for (int i = 0; i < 2; ++i) {
        const qreal y = r.top() + s * (0.46 + 0.12 * i);
        p.drawLine(QPointF(r.left() + s * 0.12, y), QPointF(r.right() - s * 0.12, y));
    }
}

// Only the left page is built by hand; the right one is its mirror image.
void glyphArticle(QPainter& p, QPointF c, qreal s, QColor ink)
{
    // An open book.
    p.setPen(QPen(ink, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath left, right;
    const qreal top = c.y() - s * 0.3, bottom = c.y() + s * 0.3;
    left.moveTo(c.x(), top + s * 0.06);
    left.cubicTo(c.x() - s * 0.15, top - s * 0.04, c.x() - s * 0.32, top - s * 0.02, c.x() - s * 0.44, top + s * 0.04);
    left.lineTo(c.x() - s * 0.44, bottom);
    left.cubicTo(c.x() - s * 0.3, bottom - s * 0.06, c.x() - s * 0.14, bottom - s * 0.05, c.x(), bottom + s * 0.02);
    left.closeSubpath();
    // The scale acts first and the shift second, so x becomes 2 * c.x - x. With c.x = 32.5 and s =
    // 26 the outer edge at 21.06 lands on 43.94, and the spine at c.x stays where it is.
    right = QTransform().translate(2 * c.x(), 0).scale(-1, 1).map(left);
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(ink, s * 0.045, Qt::SolidLine, Qt::RoundCap));
    // Each line drops by 0.02 s towards the spine, on both pages, so the text seems to follow the
    // bend of the paper.
    for (int i = 0; i < 3; ++i) {
        const qreal y = top + s * (0.16 + 0.12 * i);
        p.drawLine(QPointF(c.x() - s * 0.34, y), QPointF(c.x() - s * 0.1, y + s * 0.02));
        p.drawLine(QPointF(c.x() + s * 0.1, y + s * 0.02), QPointF(c.x() + s * 0.34, y));
    }
}

void glyphFilm(QPainter& p, QPointF c, qreal s, QColor ink)
{
    const QRectF r(c.x() - s * 0.44, c.y() - s * 0.32, s * 0.88, s * 0.64);
    p.setPen(QPen(ink, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Holes 0.08 s wide start at 0.1, 0.3, 0.5 and 0.7 s. The last ends at 0.78 s of a frame 0.88
    // s wide, leaving 0.1 s at either end. The lower row sits 0.06 s from its edge, like the upper
    // one.
    for (int i = 0; i < 4; ++i) {
        const qreal x = r.left() + s * (0.1 + 0.2 * i);
        p.drawRect(QRectF(x, r.top() + s * 0.06, s * 0.08, s * 0.07));
        p.drawRect(QRectF(x, r.bottom() - s * 0.13, s * 0.08, s * 0.07));
    }
    QPolygonF play;
    play << QPointF(c.x() - s * 0.1, c.y() - s * 0.12) << QPointF(c.x() + s * 0.14, c.y())
         << QPointF(c.x() - s * 0.1, c.y() + s * 0.12);
    p.drawPolygon(play);
}

// A frame with a sun and two hills. The sun's lower edge is at 0.27 s, just above the first peak
// at 0.3 s, so the two filled shapes do not run together.
void glyphPicture(QPainter& p, QPointF c, qreal s, QColor ink)
{
    const QRectF r(c.x() - s * 0.42, c.y() - s * 0.32, s * 0.84, s * 0.64);
    p.setPen(QPen(ink, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, s * 0.06, s * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(r.left() + s * 0.24, r.top() + s * 0.2), s * 0.07, s * 0.07);
    QPolygonF hills;
    // Base corner, peak, valley, peak, base corner; drawPolygon() joins the last point to the
    // first and so draws the flat base.
    hills << QPointF(r.left() + s * 0.08, r.bottom() - s * 0.08) << QPointF(r.left() + s * 0.32, r.top() + s * 0.3)
          << QPointF(r.left() + s * 0.48, r.bottom() - s * 0.24) << QPointF(r.left() + s * 0.6, r.top() + s * 0.24)
          << QPointF(r.right() - s * 0.08, r.bottom() - s * 0.08);
    p.drawPolygon(hills);
}

void glyphKey(QPainter& p, QPointF c, qreal s, QColor ink)
{
    // A padlock: administration.
    p.setPen(QPen(ink, s * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. It ends at
    // the box's middle, 0.38 - 0.22 = 0.16 s above the centre, exactly where the two straight legs
    // begin.
    p.drawArc(QRectF(c.x() - s * 0.2, c.y() - s * 0.38, s * 0.4, s * 0.44), 0, 180 * 16);
    // The legs run down to 0.06 s above the centre, while the body starts at 0.08 s, so the
    // shackle joins it without a gap.
    p.drawLine(QPointF(c.x() - s * 0.2, c.y() - s * 0.16), QPointF(c.x() - s * 0.2, c.y() - s * 0.06));
    p.drawLine(QPointF(c.x() + s * 0.2, c.y() - s * 0.16), QPointF(c.x() + s * 0.2, c.y() - s * 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(c.x() - s * 0.32, c.y() - s * 0.08, s * 0.64, s * 0.44), s * 0.07, s * 0.07);
}

void glyphFlash(QPainter& p, QPointF c, qreal s, QColor ink)
{
    // A lightning-shaped animation mark inside a circle.
    p.setPen(QPen(ink, s * 0.07));
    p.setBrush(Qt::NoBrush);
    // Radius and half the pen make 0.4 + 0.035 = 0.435 s, so the ring stays inside the square of
    // side s.
    p.drawEllipse(c, s * 0.4, s * 0.4);
    QPolygonF bolt;
    bolt << QPointF(c.x() + s * 0.06, c.y() - s * 0.3) << QPointF(c.x() - s * 0.16, c.y() + s * 0.04)
         << QPointF(c.x() - s * 0.01, c.y() + s * 0.04) << QPointF(c.x() - s * 0.08, c.y() + s * 0.3)
         << QPointF(c.x() + s * 0.16, c.y() - s * 0.06) << QPointF(c.x() + s * 0.01, c.y() - s * 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPolygon(bolt);
}

// Two frames that overlap by 0.12 s across and 0.14 s down. Neither is filled, so both outlines
// show through where they cross.
void glyphCollage(QPainter& p, QPointF c, qreal s, QColor ink)
{
    p.setPen(QPen(ink, s * 0.06));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c.x() - s * 0.4, c.y() - s * 0.34, s * 0.46, s * 0.36));
    p.drawRect(QRectF(c.x() - s * 0.06, c.y() - s * 0.12, s * 0.46, s * 0.44));
}

void glyphAr(QPainter& p, QPointF c, qreal s, QColor ink)
{
    // A cube seen from a corner.
    p.setPen(QPen(ink, s * 0.065, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF top(c.x(), c.y() - s * 0.4), mid(c.x(), c.y() - s * 0.02);
    const QPointF l(c.x() - s * 0.36, c.y() - s * 0.2), r(c.x() + s * 0.36, c.y() - s * 0.2);
    const QPointF lb(c.x() - s * 0.36, c.y() + s * 0.2), rb(c.x() + s * 0.36, c.y() + s * 0.2);
    const QPointF bottom(c.x(), c.y() + s * 0.4);
    // The outline goes clockwise round the six outer corners; drawPolygon() joins neighbours, so
    // the order matters. The three edges that meet at mid then turn the hexagon into a cube.
    p.drawPolygon(QPolygonF() << top << r << rb << bottom << lb << l);
    p.drawLine(l, mid);
    p.drawLine(r, mid);
    p.drawLine(mid, bottom);
}

void glyphArrow(QPainter& p, QPointF c, qreal s, QColor ink, bool left)
{
    p.setPen(QPen(ink, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // d mirrors every horizontal offset: with 1 the tip lies 0.3 s left of the centre, with -1 as
    // far to the right.
    const qreal d = left ? 1 : -1;
    p.drawLine(QPointF(c.x() + d * s * 0.3, c.y()), QPointF(c.x() - d * s * 0.3, c.y()));
    p.drawPolyline(QPolygonF() << QPointF(c.x() - d * s * 0.02, c.y() - s * 0.28) << QPointF(c.x() - d * s * 0.3, c.y())
                               << QPointF(c.x() - d * s * 0.02, c.y() + s * 0.28));
}

// Draws four corner brackets, one for each pair of signs. Outward ones have their tips at the far
// corners with arms running back to the centre; inward ones have their tips near the centre with
// arms running away from it.
void glyphExpand(QPainter& p, QPointF c, qreal s, QColor ink, bool outward)
{
    p.setPen(QPen(ink, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal a = s * 0.36, b = s * 0.14;
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            const QPointF corner(c.x() + sx * a, c.y() + sy * a * 0.8);
            const QPointF inner(c.x() + sx * b, c.y() + sy * b * 0.8);
            const QPointF tip = outward ? corner : inner;
            // The inner sign turns the arm round. Inward, an arm starts at 0.14 s and ends at 0.14
            // + 0.18 = 0.32 s, within the 0.36 s that the outward tips reach.
            const QPointF h(tip.x() - sx * (outward ? 1 : -1) * s * 0.18, tip.y());
            const QPointF v(tip.x(), tip.y() - sy * (outward ? 1 : -1) * s * 0.15);
            p.drawPolyline(QPolygonF() << h << tip << v);
        }
    }
}

void glyphOneToOne(QPainter& p, QPointF c, qreal s, QColor ink)
{
    p.setPen(ink);
    // Pixel sizes are whole numbers, so the fraction is cut off: s = 28 gives 11.76 and a font of
    // 11 pixels.
    p.setFont(font(kSans, int(s * 0.42), QFont::Bold));
    p.drawText(QRectF(c.x() - s * 0.6, c.y() - s * 0.4, s * 1.2, s * 0.8), Qt::AlignCenter, QStringLiteral("1:1"));
}

// ---- buttons ----

// A category button of the bottom band: a rounded tile with an icon over
// its caption. The hover picture is the lit tile.
QImage categoryButton(const Glyph& glyph, const QString& caption, bool hover)
{
    QImage img = canvas(65, 56);
    QPainter p(&img);
    prepare(p);
    // The tile spans 1.5 to 63.5 across and 1.5 to 54.5 down. Half of the 1.2 pixel border lies
    // outside that, up to 64.1 and 55.1, still within the 65 by 56 canvas.
    const QRectF tile(1.5, 1.5, 62, 53);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    if (hover) {
        g.setColorAt(0, kBrass.lighter(115));
        g.setColorAt(1, kBrass.darker(110));
    } else {
        g.setColorAt(0, kPaper);
        g.setColorAt(1, kPaperDark);
    }
    p.setPen(QPen(hover ? kBrass.darker(140) : QColor(255, 255, 255, 150), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(tile, 10, 10);
    const QColor ink = hover ? QColor(Qt::white) : kTeal;
    // The icon's square covers rows 8 to 34, which keeps it clear of the caption box that starts
    // at row 36.
    glyph(p, QPointF(32.5, 21), 26, ink);
    // The glyph has left its own pen behind, and some end with no pen at all, with which
    // drawText() would draw nothing.
    p.setPen(ink);
    p.setFont(font(kSans, 12, QFont::Medium));
    p.drawText(QRectF(0, 36, 65, 17), Qt::AlignCenter, caption);
    return img;
}

// An overlay button that floats over pages and pictures: a dark translucent
// pill with a white sign, so it reads on light and dark content alike.
QImage overlayButton(const Glyph& glyph, bool hover)
{
    QImage img = canvas(65, 45);
    QPainter p(&img);
    prepare(p);
    // Overlay slots are 60 pixels wide: the pill keeps inside the middle 60.
    const QRectF pill(4, 3, 57, 39);
    // With half the border added, the pill reaches from 3.25 to 61.75, inside the middle 60
    // columns, 2.5 to 62.5.
    p.setPen(QPen(QColor(255, 255, 255, hover ? 230 : 150), 1.5));
    p.setBrush(hover ? QColor(kBrass.red(), kBrass.green(), kBrass.blue(), 235) : QColor(23, 45, 52, 190));
    // The radius is half the height of 39, which makes both ends half circles.
    p.drawRoundedRect(pill, 19.5, 19.5);
    glyph(p, pill.center(), 28, Qt::white);
    return img;
}

// `pause` chooses the sign on the pill, two bars or a triangle; `hover` changes only the colours,
// so all four pictures share one outline.
QImage playButton(bool pause, bool hover)
{
    QImage img = canvas(64, 32);
    QPainter p(&img);
    prepare(p);
    const QRectF pill(1, 1, 62, 30);
    QLinearGradient g(pill.topLeft(), pill.bottomLeft());
    g.setColorAt(0, hover ? kBrass.lighter(110) : kTealLight);
    g.setColorAt(1, hover ? kBrass.darker(115) : kTeal);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.setBrush(g);
    p.drawRoundedRect(pill, 15, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const QPointF c = pill.center();
    if (pause) {
        // The bars cover -7 to -2 and 2 to 7 around the centre: equal widths, with a gap of 4
        // pixels.
        p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 8, 5, 16), 1.5, 1.5);
        p.drawRoundedRect(QRectF(c.x() + 2, c.y() - 8, 5, 16), 1.5, 1.5);
    } else {
        // The triangle reaches 5 pixels left but 9 right. Its centre of mass, (-5 - 5 + 9) / 3, is
        // then about a third of a pixel off the middle, so it looks centred.
        p.drawPolygon(QPolygonF() << QPointF(c.x() - 5, c.y() - 9) << QPointF(c.x() + 9, c.y())
                                  << QPointF(c.x() - 5, c.y() + 9));
    }
    return img;
}

// Slider thumbs are opaque: the slider keys out pure red, which they avoid.
QImage thumb(int w, int h)
{
    QImage img = canvas(w, h, true);
    // Replaces the paper colour from canvas(). The corners outside the rounded shape cannot be
    // transparent here, so they take the colour of the button band.
    img.fill(kBand);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xF3, 0xD9, 0xA6));
    g.setColorAt(1, kBrass);
    p.setPen(QPen(QColor(0xFF, 0xF6, 0xE4), 1));
    p.setBrush(g);
    // The half-pixel inset puts the one-pixel border on whole pixels: at w = 10 its lines run at
    // 0.5 and 9.5, filling columns 0 and 9.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    return img;
}

// Tree item images: a white sign on a blue tile close to the selection
// colour; they are drawn without a mask, so the tile is part of the image.
QImage treeImage(const Glyph& glyph)
{
    QImage img = canvas(32, 32, true);
    img.fill(kTreeBlue);
    QPainter p(&img);
    prepare(p);
    // A square of 26 around 16 covers 3 to 29, leaving a 3 pixel margin of the tile's colour.
    glyph(p, QPointF(16, 16), 26, Qt::white);
    return img;
}

// One filled outline: the tab takes the first 0.3 s of the width, slopes down 0.1 s by 0.38 s, and
// the body's upper edge goes on from there.
void glyphFolder(QPainter& p, QPointF c, qreal s, QColor ink)
{
    QPainterPath path;
    const qreal l = c.x() - s * 0.42, r = c.x() + s * 0.42, t = c.y() - s * 0.3, b = c.y() + s * 0.32;
    path.moveTo(l, t + s * 0.06);
    path.lineTo(l + s * 0.3, t + s * 0.06);
    path.lineTo(l + s * 0.38, t + s * 0.16);
    path.lineTo(r, t + s * 0.16);
    path.lineTo(r, b);
    path.lineTo(l, b);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(path);
}

// ---- the background ----

QImage background()
{
    // Everything below is placed in pixels of this canvas and painted from back to front, so the
    // order of the steps decides what covers what. Changing W or H does not move the cards or the
    // band, whose positions are written as numbers.
    const int W = 1880, H = 1080;
    QImage img = canvas(W, H, true);
    QPainter p(&img);
    prepare(p);

    // Paper body with a faint vignette.
    QLinearGradient body(0, 0, 0, H);
    body.setColorAt(0, kPaper);
    body.setColorAt(1, kPaperDark);
    p.fillRect(img.rect(), body);
    // The radius is 1316, while the farthest corner is about 1192 from the centre, so the glow
    // thins out across the whole picture and shows no rim.
    QRadialGradient glow(QPointF(W * 0.55, H * 0.45), W * 0.7);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), glow);

    // Header band with the reading room's name.
    QLinearGradient head(0, 0, W, 0);
    head.setColorAt(0, kTealDark);
    head.setColorAt(1, kTeal);
    p.fillRect(QRect(0, 0, W, 100), head);
    p.fillRect(QRect(0, 100, W, 3), kBrass);
    p.setPen(kPaperLight);
    p.setFont(font(kSerif, 40, QFont::Bold));
    // This box ends at column 940 and the one for the hint runs from 980 to 1840, so the two texts
    // cannot meet, and each keeps 40 pixels from its side.
    p.drawText(QRect(40, 0, 900, 100), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("书香阅览 · 数字资源"));
    p.setPen(QColor(qRed(kSkin.paperLight), qGreen(kSkin.paperLight), qBlue(kSkin.paperLight), 200));
    p.setFont(font(kSans, 20));
    p.drawText(QRect(W - 900, 0, 860, 100), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("轻触左侧目录，阅读报纸、文章，观看影音与图片"));

    // Card behind the content tree and frame around the view.
    const auto card = [&](const QRectF& r, const QBrush& fill) {
        p.setPen(Qt::NoPen);
        // Six faint layers, the largest first, add up to a soft shadow that darkens towards the
        // card. They are shifted 3 pixels down, so for a card ending at 948 the largest reaches
        // 957, just short of the band at 958.
        for (int i = 6; i > 0; --i) {
            p.setBrush(QColor(0, 0, 0, 6));
            p.drawRoundedRect(r.adjusted(-i, -i + 3, i, i + 3), 14 + i, 14 + i);
        }
        p.setBrush(fill);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        p.drawRoundedRect(r, 14, 14);
    };
    // The tree writes white captions straight onto the skin: its panel is
    // dark walnut, like the reading room's shelves.
    QLinearGradient walnut(0, 112, 340, 948);
    // Gradient points are canvas positions, not relative to the card. Rows 112 and 948 are the
    // card's own edges, so moving the card means moving the gradient too.
    walnut.setColorAt(0, QColor(kSkin.treePanelTop));
    walnut.setColorAt(1, QColor(kSkin.treePanelBottom));
    card(QRectF(4, 112, 348, 836), walnut);
    card(QRectF(380, 112, 1484, 836), QColor(kSkin.viewCard));

    // The band of buttons.
    p.fillRect(QRect(0, 958, W, H - 958), kBand);
    p.fillRect(QRect(0, 958, W, 2), kBrass);
    p.setPen(QColor(qRed(kSkin.paperLight), qGreen(kSkin.paperLight), qBlue(kSkin.paperLight), 150));
    p.setFont(font(kSans, 16));
    p.drawText(QRect(24, 960, 330, 120), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("安静阅读 · 爱护设备"));
    return img;
}

// The book is centred at row 120, a little above the middle at 128, to leave room for the bar that
// starts at row 196.
QImage icon()
{
    QImage img = canvas(256, 256);
    QPainter p(&img);
    prepare(p);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, kTealLight);
    g.setColorAt(1, kTealDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    glyphArticle(p, QPointF(128, 120), 170, kPaperLight);
    p.setBrush(kBrass);
    p.drawRoundedRect(QRectF(70, 196, 116, 14), 7, 7);
    return img;
}

// The hover number comes first. Both are plain integers, so a swapped pair would compile and
// exchange the lit and unlit pictures.
void buttonPair(int hoverId, int normalId, const Glyph& glyph, const QString& caption)
{
    save(hoverId, categoryButton(glyph, caption, true));
    save(normalId, categoryButton(glyph, caption, false));
}

// Takes the numbers in the same order as buttonPair(); these buttons have a sign but no caption.
void overlayPair(int hoverId, int normalId, const Glyph& glyph)
{
    save(hoverId, overlayButton(glyph, true));
    save(normalId, overlayButton(glyph, false));
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform on construction. The
    // offscreen one lets the generator run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need a QGuiApplication, so no picture may be drawn before this.
    QGuiApplication app(argc, argv);
    // Checked only now because Qt takes the options it knows out of argc. Exit code 2 means wrong
    // usage, 1 a picture that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: folivar-skingen <output folder>\n");
        return 2;
    }
    g_outDir = QString::fromLocal8Bit(argv[1]);
    // An existing folder is fine. If the folder cannot be made, the saves below fail and report
    // it.
    QDir().mkpath(g_outDir);

    save(IDB_BACKGROUND, background());
    save(IDR_MAINFRAME, icon());

    buttonPair(IDB_PAPER_HOVER, IDB_PAPER_NORMAL, glyphNewspaper, QStringLiteral("报纸"));
    buttonPair(IDB_ARTICLE_HOVER, IDB_ARTICLE_NORMAL, glyphArticle, QStringLiteral("文章"));
    buttonPair(IDB_VIDEO_HOVER, IDB_VIDEO_NORMAL, glyphFilm, QStringLiteral("影音"));
    buttonPair(IDB_PICTURE_HOVER, IDB_PICTURE_NORMAL, glyphPicture, QStringLiteral("图片"));
    buttonPair(IDB_ADMIN_HOVER, IDB_ADMIN_NORMAL, glyphKey, QStringLiteral("管理"));
    buttonPair(IDB_FLASH_HOVER, IDB_FLASH_NORMAL, glyphFlash, QStringLiteral("动画"));
    buttonPair(IDB_COLLAGE_HOVER, IDB_COLLAGE_NORMAL, glyphCollage, QStringLiteral("拼贴"));
    buttonPair(IDB_AR_HOVER, IDB_AR_NORMAL, glyphAr, QStringLiteral("AR"));

    using namespace std::placeholders;
    // std::bind fixes the fifth argument, the direction, so what remains has the four arguments of
    // a Glyph.
    overlayPair(IDB_BACK_HOVER, IDB_BACK_NORMAL, std::bind(glyphArrow, _1, _2, _3, _4, true));
    overlayPair(IDB_FORWARD_HOVER, IDB_FORWARD_NORMAL, std::bind(glyphArrow, _1, _2, _3, _4, false));
    overlayPair(IDB_FULLVIEW_HOVER, IDB_FULLVIEW_NORMAL, std::bind(glyphExpand, _1, _2, _3, _4, true));
    overlayPair(IDB_FULLVIEW_ON_HOVER, IDB_FULLVIEW_ON_NORMAL, std::bind(glyphExpand, _1, _2, _3, _4, false));
    overlayPair(IDB_ACTUALSIZE_HOVER, IDB_ACTUALSIZE_NORMAL, glyphOneToOne);

    // The first flag picks the pause sign, the second the hover colours.
    save(IDB_PLAY_NORMAL, playButton(false, false));
    save(IDB_PLAY_HOVER, playButton(false, true));
    save(IDB_PAUSE_NORMAL, playButton(true, false));
    save(IDB_PAUSE_HOVER, playButton(true, true));

    save(IDB_THUMB_POSITION, thumb(10, 19));
    save(IDB_THUMB_VOLUME, thumb(10, 10));

    // Tree images come in one state only, so there is no hover partner.
    save(IDB_TREE_FOLDER, treeImage(glyphFolder));
    save(IDB_TREE_PAPER, treeImage(glyphNewspaper));
    save(IDB_TREE_PDF, treeImage(glyphArticle));
    save(IDB_TREE_VIDEO, treeImage(glyphFilm));
    save(IDB_TREE_FLASH, treeImage(glyphFlash));
    return g_ok ? 0 : 1;
}
