#pragma once

#include <QFont>
#include <QRect>

namespace platform::ui {

// Converts dialog units of a template to pixels for the template's font:
// horizontal units are a quarter of the font's average character width,
// vertical units an eighth of its height. `scale` enlarges the result for
// touch screens.
QRect DialogUnitsToPixels(const QRect& units, const QFont& font, double scale = 1.0);

}  // namespace platform::ui
