/*
 * Turns a text height into one style sheet for administration windows, and rectangles in dialog
 * units into pixel positions. TemplateFont is the common ruler: PlaceControl measures with it, and
 * the dialogs pass it to TouchScale, so a scale found with one fits rectangles placed with the
 * other. PlaceControl tags a control through a dynamic property and FindControl reads the tag
 * back, so both must use the same property name.
 */
#include "admin/AdminUi.h"

#include "platform/ui/DialogUnits.h"
#include "platform/ui/SkinColours.h"

#include <QWidget>
#include <algorithm>

namespace admin {

QFont TemplateFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(8);
    return font;
}

// The 2 extra pixels keep the height above the minimum when scaling rounds down: if 14 units
// measure 21 pixels, the result is 42 / 21 = 2.0. A measured height of 0 gives 1.0 instead of a
// division by zero.
double TouchScale(const QFont& font)
{
    const int lowest = platform::ui::DialogUnitsToPixels(QRect(0, 0, 50, 14), font).height();
    return lowest > 0 ? (kMinTouchPx + 2.0) / lowest : 1.0;
}

QString StyleSheet(int fontPx)
{
    using platform::ui::Css;
    const platform::ui::SkinColours& skin = platform::ui::Skin();
    const int radius = std::max(4, fontPx / 3);
    // Each arg() call fills the lowest markers still left, so the chain must follow the numbering:
    // colours %1 to %3, sizes %4 to %12, colours %13 to %17. With fontPx 18 the radius is 6, tabs
    // get max(6, 10) = 10 pixels of vertical padding and message buttons a minimum height of
    // max(44, 36) = 44. The indicator rule appended at the end has the same selector as the
    // earlier one and wins by coming later: max(28, 27) = 28 pixels instead of 18.
    return QStringLiteral(
               "QDialog, QWidget#page { background: %1; }"
               "QWidget { font-family: 'Noto Sans CJK SC'; font-size: %4px; color: %2; }"
               "QPushButton { background: %2; color: %1; border: 2px solid %2;"
               "  border-radius: %5px; padding: 2px 8px; }"
               "QPushButton:hover { border-color: %3; }"
               "QPushButton:pressed { background: %3; border-color: %3; color: %13; }"
               "QPushButton:default { background: %3; border-color: %3; color: %13; }"
               "QPushButton:default:pressed { background: %2; border-color: %2; color: %1; }"
               "QPushButton:disabled { background: %16; border-color: %16; }"
               "QLineEdit { background: %14; border: 2px solid %3; border-radius: %5px;"
               "  padding: 0 8px; color: %13; selection-background-color: %2; }"
               "QLineEdit:read-only { background: %15; }"
               "QCheckBox { spacing: %6px; }"
               "QCheckBox::indicator { width: %7px; height: %7px; border: 2px solid %2;"
               "  border-radius: 4px; background: %14; }"
               "QCheckBox::indicator:checked { background: %2; image: none; border-color: %2; }"
               "QGroupBox { border: 2px solid %3; border-radius: %5px; margin-top: %4px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: %6px; padding: 0 6px; color: %2; }"
               "QTabWidget::pane { border: 2px solid %3; border-radius: %5px; background: %1; top: -2px; }"
               "QTabBar::tab { background: %17; color: %2; border: 2px solid %3; border-bottom: none;"
               "  border-top-left-radius: %5px; border-top-right-radius: %5px;"
               "  padding: %8px %9px; margin-right: 4px; }"
               "QTabBar::tab:selected { background: %1; font-weight: bold; }"
               "QMessageBox { background: %1; border: 2px solid %3; }"
               "QProgressDialog { background: %1; border: 2px solid %3; }"
               "QProgressBar { border: 2px solid %3; border-radius: %5px; background: %14;"
               "  text-align: center; color: %13; min-height: %7px; }"
               "QProgressBar::chunk { background: %2; border-radius: %5px; }"
               "QMessageBox QPushButton, QProgressDialog QPushButton { min-width: %10px; min-height: %11px; }"
               "QMessageBox QLabel { min-width: %12px; padding: %6px; }")
               .arg(Css(skin.paper), Css(skin.teal), Css(skin.brass))
               .arg(fontPx)
               .arg(radius)
               .arg(fontPx / 2)
               .arg(fontPx)
               .arg(std::max(fontPx / 3, 10))  // tabs a fingertip high
               .arg(fontPx)
               .arg(fontPx * 4)
               .arg(std::max(kMinTouchPx + 4, fontPx * 2))
               .arg(fontPx * 16)
               .arg(Css(skin.fieldText), Css(skin.field), Css(skin.fieldReadOnly), Css(skin.buttonDisabled),
                    Css(skin.tab))
           +
           // A box's square is for a fingertip too, not only its caption, and
           // the box as a whole is as high as any other control.
           QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; } QCheckBox { min-height: %2px; }")
               .arg(std::max(28, fontPx * 3 / 2))
               .arg(kMinTouchPx);
}

void PlaceControl(QWidget* control, const QRect& units, double scale, int id, const QString& name)
{
    // Measured in the template font, not in the control's own, so the text size set by the style
    // sheet does not shift the layout.
    control->setGeometry(platform::ui::DialogUnitsToPixels(units, TemplateFont(), scale));
    control->setAccessibleName(name);
    if (id)
        control->setProperty("controlId", id);
}

QWidget* FindControl(const QWidget* page, int id)
{
    // An untagged child reads as 0, so a look-up needs an id other than 0.
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").toInt() == id)
            return w;
    return nullptr;
}

}  // namespace admin
