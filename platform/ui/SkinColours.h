#pragma once

#include <QRgb>
#include <QString>

namespace platform::ui {

// Every colour of the kiosk's look, in one table: the bitmaps drawn at
// build time, the captions of the bitmap buttons, the content tree, the
// console's style sheets and the panels drawn over the view all read it
// here, so another skin (a high-contrast one, say) is one more table.
struct SkinColours {
    // The calm palette of the skin: warm paper, deep teal, a little brass.
    QRgb paper;
    QRgb paperDark;
    QRgb paperLight;  // writing on teal: the header's title and footnotes
    QRgb teal;
    QRgb tealDark;
    QRgb tealLight;
    QRgb brass;

    QRgb band;  // behind the band of buttons at the bottom
    QRgb viewCard;  // the frame around the view
    QRgb treePanelTop;  // the dark panel the tree writes on, top to bottom
    QRgb treePanelBottom;
    QRgb treeTile;  // the tile behind the tree's item images

    QRgb buttonTextIn;  // a bitmap button's caption under the pointer
    QRgb buttonTextOut;  // a bitmap button's caption otherwise
    QRgb titleText;  // the window's title line
    QRgb footerText;  // the window's footer line
    QRgb pictureBand;  // the strip under the picture wall
    QRgb treeText;  // captions of the tree's rows
    QRgb treeFrame;  // the frame around the selected row

    QRgb panel;  // a question asked over the view
    QRgb panelText;
    QRgb panelButtonPressed;

    QRgb fieldText;  // the console: text on its fields and pressed buttons
    QRgb field;
    QRgb fieldReadOnly;
    QRgb buttonDisabled;
    QRgb tab;
};

inline constexpr SkinColours kCalmSkin{
    .paper = qRgb(0xF5, 0xF0, 0xE6),
    .paperDark = qRgb(0xE6, 0xDC, 0xCB),
    .paperLight = qRgb(0xF8, 0xF1, 0xE2),
    .teal = qRgb(0x23, 0x5B, 0x64),
    .tealDark = qRgb(0x17, 0x3F, 0x47),
    .tealLight = qRgb(0x3C, 0x85, 0x8E),
    .brass = qRgb(0xC8, 0x9B, 0x4A),
    .band = qRgb(0x1E, 0x33, 0x39),
    .viewCard = qRgb(0xFB, 0xF8, 0xF2),
    .treePanelTop = qRgb(0x6B, 0x54, 0x41),
    .treePanelBottom = qRgb(0x4A, 0x38, 0x2B),
    .treeTile = qRgb(0x2F, 0x6F, 0xB5),
    .buttonTextIn = qRgb(0, 178, 0),
    .buttonTextOut = qRgb(0, 128, 0),
    .titleText = qRgb(94, 14, 18),
    .footerText = qRgb(0, 0, 0),
    .pictureBand = qRgb(0, 0, 0),
    .treeText = qRgb(255, 255, 255),
    .treeFrame = qRgb(0, 0, 255),
    .panel = qRgb(250, 246, 234),
    .panelText = qRgb(24, 64, 73),
    .panelButtonPressed = qRgb(58, 101, 108),
    .fieldText = qRgb(0x1F, 0x2A, 0x2C),
    .field = qRgb(0xFF, 0xFD, 0xF8),
    .fieldReadOnly = qRgb(0xFB, 0xF8, 0xF1),
    .buttonDisabled = qRgb(0xB9, 0xC6, 0xC4),
    .tab = qRgb(0xE9, 0xE1, 0xD0),
};

// Large text's skin: light on black, with yellow for what is pressed or
// chosen; every text on its background at a contrast of 7:1 or more.
inline constexpr SkinColours kHighContrastSkin{
    .paper = qRgb(0, 0, 0),
    .paperDark = qRgb(0, 0, 0),
    .paperLight = qRgb(255, 255, 255),
    .teal = qRgb(0, 0, 0),
    .tealDark = qRgb(0, 0, 0),
    .tealLight = qRgb(255, 255, 255),
    .brass = qRgb(255, 230, 0),
    .band = qRgb(0, 0, 0),
    .viewCard = qRgb(0, 0, 0),
    .treePanelTop = qRgb(0, 0, 0),
    .treePanelBottom = qRgb(0, 0, 0),
    .treeTile = qRgb(0, 0, 0),
    .buttonTextIn = qRgb(0, 0, 0),  // on brass
    .buttonTextOut = qRgb(255, 255, 255),
    .titleText = qRgb(255, 255, 255),
    .footerText = qRgb(255, 255, 255),
    .pictureBand = qRgb(0, 0, 0),
    .treeText = qRgb(255, 255, 255),
    .treeFrame = qRgb(255, 230, 0),
    .panel = qRgb(0, 0, 0),
    .panelText = qRgb(255, 255, 255),
    .panelButtonPressed = qRgb(255, 230, 0),
    .fieldText = qRgb(0, 0, 0),
    .field = qRgb(255, 255, 255),
    .fieldReadOnly = qRgb(255, 255, 255),
    .buttonDisabled = qRgb(150, 150, 150),
    .tab = qRgb(255, 255, 255),
};

// The skin the kiosk shows.
const SkinColours& Skin();

// `colour` as a style sheet writes it: "#rrggbb", or "rgba(r, g, b, alpha)"
// when `alpha` is below 255.
QString Css(QRgb colour, int alpha = 255);

}  // namespace platform::ui
