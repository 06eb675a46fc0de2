#include "shell/Layout.h"

#include "resources/resource.h"

namespace shell {

namespace {

// Fractions of the 1880 x 1080 design canvas, as single-precision constants
// (115/1080 and 365/1880 rounded to float); products are taken in double
// and truncated toward zero.
constexpr float kTreeTop = 0.106481485f;
constexpr float kTreeRight = 0.19414894f;
constexpr float kBand = 0.125f;

constexpr ButtonSpec kButtons[] = {
    {IDC_BACK, "后退", IDB_BACK_HOVER, IDB_BACK_NORMAL, -1, true},
    {IDC_FORWARD, "前进", IDB_FORWARD_HOVER, IDB_FORWARD_NORMAL, -1, true},
    {IDC_FULLVIEW, "全屏", IDB_FULLVIEW_HOVER, IDB_FULLVIEW_NORMAL, -1, true},
    {IDC_PAPER, "报纸", IDB_PAPER_HOVER, IDB_PAPER_NORMAL, 0, true},
    {IDC_ARTICLE, "文章", IDB_ARTICLE_HOVER, IDB_ARTICLE_NORMAL, 1, true},
    {IDC_VIDEO, "影音", IDB_VIDEO_HOVER, IDB_VIDEO_NORMAL, 2, true},
    {IDC_PICTURE, "图片", IDB_PICTURE_HOVER, IDB_PICTURE_NORMAL, 3, true},
    {IDC_AR, "增强现实", IDB_AR_HOVER, IDB_AR_NORMAL, 5, false},
    {IDC_ADMIN, "管理", IDB_ADMIN_HOVER, IDB_ADMIN_NORMAL, 7, true},
    {IDC_COLLAGE, "拼贴", IDB_COLLAGE_HOVER, IDB_COLLAGE_NORMAL, 6, false},
    {IDC_ACTUALSIZE, "实际大小", IDB_ACTUALSIZE_HOVER, IDB_ACTUALSIZE_NORMAL, -1, true},
    {IDC_FLASHCAT, "动画", IDB_FLASH_HOVER, IDB_FLASH_NORMAL, 4, false},
    {IDC_PLAY, "播放", IDB_PLAY_HOVER, IDB_PLAY_NORMAL, -1, false},
};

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

    // The band's buttons in their places; the Collage button only where it
    // has a slot.
    std::vector<int> order(8, 0);
    for (const ButtonSpec& b : MainButtons()) {
        if (b.band >= 0)
            order[size_t(b.band)] = b.id;
    }
    if (!collageSlot)
        std::erase(order, IDC_COLLAGE);
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
            button.left += out.slotWidth;
            button.right += out.slotWidth;
        }
        out.buttons.push_back({order[i], button});
    }
    return out;
}

std::span<const ButtonSpec> MainButtons()
{
    return kButtons;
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

}  // namespace shell
