#include "platform/ui/DialogUnits.h"

#include <QFontMetricsF>
#include <cmath>

namespace platform::ui {

QRect DialogUnitsToPixels(const QRect& units, const QFont& font, double scale)
{
    const QFontMetricsF metrics(font);
    // The average width of the 52 Latin letters, as dialog templates measure it.
    const double baseX =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    const double baseY = metrics.height();
    const auto x = [&](int v) { return int(std::lround(v * baseX / 4.0 * scale)); };
    const auto y = [&](int v) { return int(std::lround(v * baseY / 8.0 * scale)); };
    return QRect(QPoint(x(units.left()), y(units.top())), QSize(x(units.width()), y(units.height())));
}

}  // namespace platform::ui
