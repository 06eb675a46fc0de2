/*
 * Hands out the calm palette and writes colours as style sheet text, ignoring any alpha inside
 * `colour`.
 */
#include "platform/ui/SkinColours.h"

#include <QColor>

namespace platform::ui {

const SkinColours& Skin()
{
    return kCalmSkin;
}

QString Css(QRgb colour, int alpha)
{
    if (alpha >= 255)
        return QColor(colour).name();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).arg(alpha);
}

}  // namespace platform::ui
