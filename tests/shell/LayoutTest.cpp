/*
 * Checks the pure arithmetic that turns a client rectangle and two flags, full view and collage,
 * into the rectangles of tree, view, picture wall and category buttons. No window is opened, so a
 * failure here points at the numbers and not at widgets. Rectangles are given as left, top, right,
 * bottom.
 */
#include "resources/resource.h"
#include "shell/Layout.h"

#include <gtest/gtest.h>

using shell::ButtonSlot;
using shell::ComputeLayout;
using shell::EdgeRect;
using shell::MainLayout;
using shell::OverlaySlot;

namespace {

EdgeRect buttonRect(const MainLayout& layout, int id)
{
    for (const ButtonSlot& slot : layout.buttons) {
        if (slot.id == id)
            return slot.rect;
    }
    // An id without a slot gives the default rectangle, which differs from the expected ones, so a
    // missing button fails the comparison.
    return {};
}

struct Case {
    int w, h;
    bool collage;
    EdgeRect tree, view, wall;
    // The strip right of the tree is divided evenly and rounded down: (1920 - 362) / 7 gives 222,
    // and with the collage button / 8 gives 194. A 65 wide button is centred in its slot, so the
    // first one starts at 362 + (222 - 65) / 2 = 440.
    int slot;
    std::vector<std::pair<int, EdgeRect>> buttons;
};

TEST(Layout, ScreensAndSlots)
{
    const Case cases[] = {
        {1920,
         1080,
         false,
         {0, 115, 362, 945},
         {392, 115, 1900, 945},
         {393, 116, 1899, 860},
         222,
         {{IDC_PAPER, {440, 984, 505, 1040}}, {IDC_ADMIN, {1772, 984, 1837, 1040}}}},
        {1920,
         1080,
         true,
         {0, 115, 362, 945},
         {392, 115, 1900, 945},
         {393, 116, 1899, 860},
         194,
         {{IDC_PAPER, {426, 984, 491, 1040}},
          {IDC_COLLAGE, {1590, 984, 1655, 1040}},
          {IDC_ADMIN, {1784, 984, 1849, 1040}}}},
        {1024,
         768,
         false,
         {0, 81, 188, 672},
         {218, 81, 1004, 672},
         {219, 82, 1003, 587},
         119,
         {{IDC_PAPER, {215, 692, 280, 748}}}},
        {1880, 1080, false, {0, 115, 355, 945}, {385, 115, 1860, 945}, {386, 116, 1859, 860}, 217, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.collage ? " n=8" : " n=7"));
        const MainLayout l = ComputeLayout({0, 0, c.w, c.h}, false, c.collage);
        EXPECT_EQ(l.tree, c.tree);
        EXPECT_EQ(l.view, c.view);
        EXPECT_EQ(l.viewFrame, c.view);
        EXPECT_EQ(l.wall, c.wall);
        EXPECT_EQ(l.slotWidth, c.slot);
        // The button band is what remains below the tree: 1080 - 945 = 135.
        EXPECT_EQ(l.bandHeight, c.h - c.tree.bottom);
        for (const auto& [id, rect] : c.buttons)
            EXPECT_EQ(buttonRect(l, id), rect) << "button " << id;
    }
}

TEST(Layout, HiddenButtonsKeepTheirSlots)
{
    const MainLayout seven = ComputeLayout({0, 0, 1920, 1080}, false, false);
    std::vector<int> ids;
    for (const ButtonSlot& s : seven.buttons)
        ids.push_back(s.id);
    // ComputeLayout is told nothing about visibility, so IDC_FLASHCAT and IDC_AR have slots even
    // while the window hides them.
    EXPECT_EQ(ids, (std::vector<int>{IDC_PAPER, IDC_ARTICLE, IDC_VIDEO, IDC_PICTURE, IDC_FLASHCAT, IDC_AR, IDC_ADMIN}));
    for (size_t i = 1; i < seven.buttons.size(); ++i)
        EXPECT_EQ(seven.buttons[i].rect.left - seven.buttons[i - 1].rect.left, 222);
}

TEST(Layout, FullViewCoversTheClient)
{
    const MainLayout l = ComputeLayout({0, 0, 1920, 1080}, true, false);
    EXPECT_EQ(l.view, (EdgeRect{0, 0, 1920, 1080}));
    // The wall is the view drawn in by 1 on three sides and by 85 at the bottom: 1080 - 85 = 995.
    EXPECT_EQ(l.wall, (EdgeRect{1, 1, 1919, 995}));
    EXPECT_EQ(l.viewFrame, (EdgeRect{392, 115, 1900, 945})) << "the caller leaves the frame where it was";
}

TEST(Layout, OverlaySlot)
{
    // The slot is 60x45 and keeps 20 from the right and bottom edges: 1900 - 20 = 1880, 945 - 20 =
    // 925.
    EXPECT_EQ(OverlaySlot({392, 115, 1900, 945}), (EdgeRect{1820, 880, 1880, 925}));
}

}  // namespace
