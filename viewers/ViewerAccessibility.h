#pragma once

#include <QAccessible>

class QWidget;

namespace viewers {

// Gives a viewer window the accessible role that says what it shows (a plain
// container widget would otherwise report itself as a bare client area) and
// sets its accessible name. Screen readers and the end-to-end tests read both.
void SetViewerAccessibility(QWidget* pWidget, QAccessible::Role role, const QString& strName);

}  // namespace viewers
