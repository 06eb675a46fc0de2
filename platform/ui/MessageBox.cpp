#include "platform/ui/MessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace platform::ui {

void ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setAccessibleName(QStringLiteral("提示"));
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ok->setAccessibleName(QStringLiteral("确定"));
    ok->setText(QStringLiteral("确定"));
    ok->setIcon(QIcon());  // the style's check-mark icon looks stray on a flat button
    // The window's style sheet sets the font and may set a least width;
    // a longer line widens the box, never past four fifths of the screen.
    box.ensurePolished();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, box.fontMetrics().horizontalAdvance(line));
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 4 / 5 : 1000;
    if (!label || widest + 24 > label->minimumWidth())
        box.setStyleSheet(QStringLiteral("QLabel { min-width: %1px; }").arg(std::min(widest + 24, room)));
    box.exec();
}

}  // namespace platform::ui
