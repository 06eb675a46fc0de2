#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

// The product's one message box: the application's name as its title, the
// text, and one 确定 key; modal over `parent`, it returns once closed. It is
// wide enough for its longest line (within the screen), since a message
// naming a long path has nowhere to wrap.
void ShowMessage(QWidget* parent, const QString& text);

}  // namespace platform::ui
