/*
 * Paints a landscape scene into a QImage and then encodes it to a file. One random generator,
 * seeded from `seed`, feeds the hue, places and sizes, so adding, removing or reordering a draw
 * changes whatever is drawn after it. Painting runs from back to front: sky, sun, circles, hills,
 * trees, caption. The target path is opened once the painting is finished.
 */
#include "demo/Fixtures.h"

#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <cmath>
#include <random>

namespace demo::fixtures {

bool WriteImage(const QString& path, int w, int h, const QString& format, int seed, const QString& caption)
{
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000)
        return false;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return false;

    // The seed is scattered in unsigned arithmetic, so negative or large seeds wrap without
    // overflow; seed 0 gives 17 and seed 1 gives 2654435778.
    std::mt19937 rng(static_cast<std::uint32_t>(seed) * 2654435761u + 17u);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double hue = uniform(0.0, 1.0);
    auto colour = [&](double shift, double s, double v) {
        // std::fmod keeps the sign of its first argument, and fromHsvF wants a hue from 0 to 1:
        // hue 0.1 with shift -0.2 gives -0.1, which becomes 0.9.
        double hh = std::fmod(hue + shift, 1.0);
        if (hh < 0)
            hh += 1.0;
        return QColor::fromHsvF(static_cast<float>(hh), static_cast<float>(s), static_cast<float>(v));
    };

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, colour(0.55, 0.55, 0.75));
    sky.setColorAt(0.6, colour(0.05, 0.25, 0.98));
    sky.setColorAt(1.0, colour(0.0, 0.35, 0.95));
    // A new QImage holds uninitialised pixels, so this opaque fill has to cover the whole picture
    // before translucent shapes blend onto it.
    p.fillRect(image.rect(), sky);

    // The sun with a soft glow.
    const QPointF sun(w * uniform(0.15, 0.85), h * uniform(0.15, 0.4));
    const double sunR = std::min(w, h) * uniform(0.06, 0.11);
    QRadialGradient glow(sun, sunR * 3.5);
    glow.setColorAt(0.0, QColor(255, 244, 214, 230));
    glow.setColorAt(0.3, QColor(255, 226, 170, 110));
    glow.setColorAt(1.0, QColor(255, 226, 170, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, sunR * 3.5, sunR * 3.5);
    p.setBrush(QColor(255, 248, 225));
    p.drawEllipse(sun, sunR, sunR);

    // Soft floating circles.
    for (int i = 0; i < 7; ++i) {
        QColor c = colour(uniform(-0.2, 0.2), 0.25, 1.0);
        c.setAlphaF(0.25f);
        p.setBrush(c);
        const double r = std::min(w, h) * uniform(0.02, 0.07);
        p.drawEllipse(QPointF(w * uniform(0, 1), h * uniform(0.05, 0.5)), r, r);
    }

    // Three layers of hills, lighter far away.
    for (int layer = 0; layer < 3; ++layer) {
        // The layers start at 0.55, 0.67 and 0.79 of the height, and the later, nearer ones cover
        // the feet of those behind.
        const double base = h * (0.55 + 0.12 * layer);
        QPainterPath hill;
        hill.moveTo(0, base + h * uniform(-0.05, 0.05));
        const int humps = 3;
        for (int i = 1; i <= humps; ++i) {
            // The control point sits halfway along its hump: with w = 900 the first hump has x0 =
            // 150 and x1 = 300.
            const double x0 = w * (i - 0.5) / humps, x1 = w * static_cast<double>(i) / humps;
            hill.quadTo(x0, base - h * uniform(0.05, 0.18), x1, base + h * uniform(-0.04, 0.04));
        }
        hill.lineTo(w, h);
        hill.lineTo(0, h);
        hill.closeSubpath();
        p.setBrush(colour(0.3 + 0.05 * layer, 0.35 + 0.15 * layer, 0.75 - 0.17 * layer));
        p.drawPath(hill);
    }

    // A few trees on the nearest hill.
    for (int i = 0; i < 5; ++i) {
        const double x = w * uniform(0.05, 0.95), y = h * uniform(0.8, 0.9), s = h * uniform(0.04, 0.08);
        p.setBrush(QColor(0x6b, 0x4a, 0x2f));
        // The trunk spans y - 0.2s to y + 0.4s, and the crown, drawn afterwards, comes down to y -
        // 0.1s, so the two overlap without a gap.
        p.drawRect(QRectF(x - s * 0.08, y - s * 0.2, s * 0.16, s * 0.6));
        p.setBrush(QColor::fromHsvF(static_cast<float>(uniform(0.25, 0.4)), 0.55f, 0.45f));
        QPainterPath crown;
        crown.moveTo(x, y - s * 1.3);
        crown.lineTo(x + s * 0.45, y - s * 0.1);
        crown.lineTo(x - s * 0.45, y - s * 0.1);
        crown.closeSubpath();
        p.drawPath(crown);
    }

    if (!caption.isEmpty()) {
        // A height of 600 gives a band of 60 and 27-pixel type; a height of 100 falls back to the
        // minimums, 14 and 8.
        const int band = std::max(14, h / 10);
        p.fillRect(QRect(0, h - band, w, band), QColor(0, 0, 0, 90));
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(std::max(8, band * 45 / 100));
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 235));
        p.drawText(QRect(band / 3, h - band, w - band * 2 / 3, band), Qt::AlignVCenter | Qt::AlignLeft, caption);
    }
    p.end();

    const QByteArray fmt = format.toLatin1().toLower();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, fmt == "jpg" ? QByteArray("jpeg") : fmt);
    if (fmt == "jpg" || fmt == "jpeg")
        writer.setQuality(88);
    // Leaving without commit() makes QSaveFile drop its temporary file, so a picture already at
    // `path` survives a failed encoding.
    if (!writer.write(image))
        return false;
    return file.commit();
}

}  // namespace demo::fixtures
