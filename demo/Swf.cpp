/*
 * Builds a short animated Flash movie in memory and optionally saves it. Five shapes are defined
 * first, as characters 1 to 5; the first frame places them on depths of the same numbers, and
 * later frames send new matrices for the moving ones. The tags are gathered before the header is
 * joined in front of them, and the file length is patched in last. Distances are in twips, 20 to a
 * pixel.
 */
#include "demo/Fixtures.h"
#include "demo/SwfWriter.h"

#include <QSaveFile>
#include <cmath>
#include <numbers>
#include <random>

namespace demo::fixtures {

using namespace swf;

namespace {

void appendTag(std::vector<std::uint8_t>& out, int code, const std::vector<std::uint8_t>& body)
{
    const auto tag = Tag(code, body);
    out.insert(out.end(), tag.begin(), tag.end());
}

std::vector<std::uint8_t> placeObject(std::uint16_t depth, int characterId, const Matrix& m)
{
    // PlaceObject2: a new character when `characterId` > 0, else a move of
    // what the depth already shows.
    BitWriter w;
    // Both values contain 0x04, which announces the matrix; 0x02 adds a character id and 0x01
    // marks a move. The fields must follow in this order: depth, id if present, matrix.
    w.writeU8(characterId > 0 ? 0x06 : 0x05);
    w.writeU16(depth);
    if (characterId > 0)
        w.writeU16(static_cast<std::uint16_t>(characterId));
    w.append(EncodeMatrix(m));
    return w.bytes();
}

Matrix at(double x, double y, double sx = 1.0, double sy = 1.0)
{
    Matrix m;
    m.scaleX = sx;
    m.scaleY = sy;
    m.tx = static_cast<std::int32_t>(std::lround(x));
    m.ty = static_cast<std::int32_t>(std::lround(y));
    return m;
}

}  // namespace

QByteArray SwfMovie(const SwfOptions& o)
{
    // The limits keep the header fields within 16 bits: 120 fps shifted by 8 is 30720, and the
    // frame count may reach 65535. An empty result tells WriteSwf that the options were refused.
    if (o.width <= 0 || o.height <= 0 || o.width > 2000 || o.height > 2000 || o.fps <= 0 || o.fps > 120 || o.frames <= 0
        || o.frames > 65535)
        return {};

    const std::int32_t W = o.width * 20, H = o.height * 20;
    std::mt19937 rng(static_cast<std::uint32_t>(o.seed));
    auto shade = [&](int base, int spread) {
        // The remainder is spread evenly around the base: shade(70, 30) takes rng() % 61 and
        // yields 40 to 100.
        return static_cast<std::uint8_t>(
            std::clamp(base + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255));
    };
    // Braced lists are evaluated left to right, so the draws reach r, g and b in a fixed order. A
    // new shade() call placed earlier would recolour what follows.
    const Rgb skyTop{shade(70, 30), shade(120, 30), shade(200, 30)};
    const Rgb skyBottom{shade(250, 5), shade(215, 25), shade(170, 30)};
    const Rgb sun{255, shade(200, 30), shade(60, 40)};
    const Rgb hill{shade(70, 25), shade(150, 30), shade(80, 25)};
    const Rgb ball{shade(220, 20), shade(60, 30), shade(70, 30)};

    std::vector<std::uint8_t> tags;
    // From SWF version 8 on, the file attributes must be the first tag.
    appendTag(tags, TAG_FILE_ATTRIBUTES, {0, 0, 0, 0});
    appendTag(tags, TAG_SET_BACKGROUND_COLOR, {skyBottom.r, skyBottom.g, skyBottom.b});

    ShapeBuilder sky(1);
    sky.verticalGradient(skyTop, skyBottom, 0, H);
    sky.moveTo(0, 0);
    sky.lineTo(W, 0);
    sky.lineTo(W, H);
    sky.lineTo(0, H);
    sky.lineTo(0, 0);
    appendTag(tags, TAG_DEFINE_SHAPE, sky.body());

    const std::int32_t sunRadius = std::min(W, H) / 10;
    ShapeBuilder sunShape(2);
    sunShape.solidFill(sun);
    // Centring the circle on the origin makes the translation in its matrix the position of its
    // centre, and makes scaling work around that centre.
    sunShape.circle(0, 0, sunRadius);
    appendTag(tags, TAG_DEFINE_SHAPE, sunShape.body());

    ShapeBuilder cloud(3);
    cloud.solidFill({255, 255, 255});
    cloud.circle(0, 0, sunRadius);
    appendTag(tags, TAG_DEFINE_SHAPE, cloud.body());

    // The hill is one quadratic curve from the left edge to the right edge;
    // the ball follows the same curve.
    const double hillLeft = H * 0.72, hillControl = H * 0.48, hillRight = H * 0.76;
    ShapeBuilder hillShape(4);
    hillShape.solidFill(hill);
    hillShape.moveTo(0, static_cast<std::int32_t>(hillLeft));
    hillShape.curveTo(W / 2, static_cast<std::int32_t>(hillControl), W, static_cast<std::int32_t>(hillRight));
    hillShape.lineTo(W, H);
    hillShape.lineTo(0, H);
    hillShape.lineTo(0, static_cast<std::int32_t>(hillLeft));
    appendTag(tags, TAG_DEFINE_SHAPE, hillShape.body());

    const std::int32_t ballRadius = std::min(W, H) / 22;
    ShapeBuilder ballShape(5);
    ballShape.solidFill(ball);
    ballShape.circle(0, 0, ballRadius);
    appendTag(tags, TAG_DEFINE_SHAPE, ballShape.body());

    // Height of the hill at u, from the quadratic Bezier formula. The control point lies at W / 2,
    // so the curve's x at u is exactly W * u, and the ball can use the same u for both
    // coordinates. At u = 0.5 the height is 0.61 H.
    auto hillY = [&](double u) {
        return (1 - u) * (1 - u) * hillLeft + 2 * u * (1 - u) * hillControl + u * u * hillRight;
    };

    for (int f = 0; f < o.frames; ++f) {
        // t stays below 1: with 72 frames the last is 71/72.
        const double t = static_cast<double>(f) / o.frames;
        // The sun starts at 0.62 H and climbs to 0.14 H at t = 0.5; y grows downwards.
        const Matrix sunAt = at(W * (0.1 + 0.8 * t), H * 0.62 - std::sin(std::numbers::pi * t) * H * 0.48);
        const Matrix cloudAt = at(W * (-0.15 + 1.3 * t), H * 0.18, 2.2, 0.9);
        const double u = 0.05 + 0.9 * t;
        // The absolute sine makes three hops, touching the hill at t = 0, 1/3 and 2/3.
        const double hop = std::abs(std::sin(3 * std::numbers::pi * t));
        const double squash = hop < 0.15 ? 0.8 : 1.0;  // flattened as it lands
        // The centre is lifted by the squashed radius, so the ball's lower edge rests on the curve
        // when hop is 0. On landing the x scale is 1 / 0.8 * 0.95 = 1.1875.
        const Matrix ballAt = at(W * u, hillY(u) - ballRadius * squash - hop * H * 0.22, 1.0 / squash * 0.95, squash);
        if (f == 0) {
            // Higher depths are drawn over lower ones, so the sun goes down behind the hill.
            // Depths 1 and 4 stay on show without being sent again.
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(1, 1, Matrix{}));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(2, 2, sunAt));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(3, 3, cloudAt));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(4, 4, Matrix{}));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(5, 5, ballAt));
        } else {
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(2, 0, sunAt));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(3, 0, cloudAt));
            appendTag(tags, TAG_PLACE_OBJECT2, placeObject(5, 0, ballAt));
        }
        appendTag(tags, TAG_SHOW_FRAME, {});
    }
    appendTag(tags, TAG_END, {});

    BitWriter header;
    header.writeU8('F');
    header.writeU8('W');
    header.writeU8('S');
    header.writeU8(8);  // version
    header.writeU32(0);  // file length, filled in below
    header.append(EncodeRect(0, W, 0, H));
    header.writeU16(static_cast<std::uint16_t>(o.fps << 8));  // 8.8 fixed point
    header.writeU16(static_cast<std::uint16_t>(o.frames));
    std::vector<std::uint8_t> file = header.bytes();
    file.insert(file.end(), tags.begin(), tags.end());
    // The length counts the header too and is stored low byte first from offset 4: 1000 becomes E8
    // 03 00 00.
    const auto length = static_cast<std::uint32_t>(file.size());
    for (int i = 0; i < 4; ++i)
        file[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

bool WriteSwf(const QString& path, const SwfOptions& options)
{
    const QByteArray movie = SwfMovie(options);
    if (movie.isEmpty())
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no check here, because QSaveFile remembers it and commit() then returns
    // false.
    out.write(movie);
    return out.commit();
}

}  // namespace demo::fixtures
