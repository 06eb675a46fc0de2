#pragma once

#include <QRect>
#include <span>
#include <vector>

namespace shell {

// The main window's proportional layout, as pure arithmetic so it can be
// checked for any screen. Rectangles are edge coordinates: right and bottom
// lie just outside the rectangle, as the layout rules are written.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(QPoint(left, top), QSize(width(), height())); }
    static EdgeRect fromQRect(const QRect& r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool operator==(const EdgeRect&) const = default;
};

// The main window's bitmap buttons, in creation order: control id,
// accessible name (UTF-8), hover and normal bitmaps, the place in the bottom
// band (-1: not in the band), and whether it shows from the start.
struct ButtonSpec {
    int id;
    const char* name;
    int bmpHover;
    int bmpNormal;
    int band;
    bool shown;
};
std::span<const ButtonSpec> MainButtons();

struct ButtonSlot {
    int id;
    EdgeRect rect;
};

struct MainLayout {
    EdgeRect tree;  // the content tree
    EdgeRect view;  // m_rcView: the normal view rectangle, or the client in full view
    EdgeRect viewFrame;  // where the view frame goes (the normal view rectangle)
    EdgeRect wall;  // the wall surface
    int slotWidth = 0;
    int bandHeight = 0;
    std::vector<ButtonSlot> buttons;  // the bottom band, in placing order
};

// Computes every rectangle from the client rectangle. `slots` is 7, or 8
// when the Collage button has a place. In full view the view and the wall
// cover the client; the frame and the stored normal wall stay as they were
// (callers keep them).
MainLayout ComputeLayout(const EdgeRect& client, bool fullView, bool collageSlot);

// The overlay slot: a 60 x 45 rectangle in the view's lower right corner.
EdgeRect OverlaySlot(const EdgeRect& view);

}  // namespace shell
