#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

// Look and messages shared by the password keypad and the administrator
// console: the skin's colours in sizes a finger can hit.
namespace admin {

// The font the dialog templates are measured in.
QFont TemplateFont();

// The smallest enlargement of a template in `font` at which its lowest
// controls (14 dialog units) are a fingertip high: at least 40 pixels.
double TouchScale(const QFont& font);

// Height of a finger-sized button: that of a key of the password keypad.
inline constexpr int kMinTouchPx = 40;

// Style sheet of an administration window whose body text is `fontPx`
// pixels high.
QString StyleSheet(int fontPx);

// Places a control of a page at its template position (dialog units of the
// template font, enlarged by `scale`), names it for screen readers and,
// when `id` is not 0, tags it with its control id.
void PlaceControl(QWidget* control, const QRect& units, double scale, int id, const QString& name);

// The direct child of `page` tagged with control id `id`, or nullptr.
QWidget* FindControl(const QWidget* page, int id);

}  // namespace admin
