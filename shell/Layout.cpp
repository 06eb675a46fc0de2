#include "shell/Layout.h"

#include "resources/resource.h"

namespace {

// Fractions of the 1880 x 1080 design canvas, as single-precision constants
// (115/1080 and 365/1880 rounded to float); products are taken in double
// and truncated toward zero.
constexpr float kTreeTop = 0.106481485f;
constexpr float kTreeRight = 0.19414894f;
constexpr float kBand = 0.125f;

int truncToInt(double v)
{
    return static_cast<int>(v);
}

}  // namespace

MainLayout ComputeLayout(const EdgeRect& client, bool fullView, bool collageSlot)
{
    MainLayout out;
    const int W = client.width();
    const int H = client.height();

    out.tree.left = client.left;
    out.tree.top = truncToInt(client.top + double(H) * double(kTreeTop));
    out.tree.right = truncToInt(double(W) * double(kTreeRight) - 10.0);
    out.tree.bottom = truncToInt(client.bottom - double(H) * double(kBand));

    const EdgeRect normal{out.tree.right + 30, out.tree.top, client.right - 20, out.tree.bottom};
    out.viewFrame = normal;
    out.view = fullView ? client : normal;
    out.wall = {out.view.left + 1, out.view.top + 1, out.view.right - 1, out.view.bottom - 85};

    const int n = collageSlot ? 8 : 7;
    out.slotWidth = (W - out.tree.width()) / n;
    out.bandHeight = client.bottom - out.tree.bottom;
    EdgeRect button;
    button.left = (out.slotWidth - 65) / 2 + out.tree.right;
    button.top = (out.bandHeight - 56) / 2 + out.tree.bottom;
    button.right = button.left + 65;
    button.bottom = button.top + 56;

    std::vector<int> order = {IDC_PAPER, IDC_ARTICLE, IDC_VIDEO, IDC_PICTURE, IDC_FLASHCAT, IDC_AR};
    if (collageSlot)
        order.push_back(IDC_COLLAGE);
    order.push_back(IDC_ADMIN);
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
            button.left += out.slotWidth;
            button.right += out.slotWidth;
        }
        out.buttons.push_back({order[i], button});
    }
    return out;
}

EdgeRect OverlaySlot(const EdgeRect& view)
{
    EdgeRect n;
    n.right = view.right - 20;
    n.left = n.right - 60;
    n.bottom = view.bottom - 20;
    n.top = n.bottom - 45;
    return n;
}
