#pragma once

#include "common/EventWait.h"

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

// Real pointer input for tests on a real X display: xdotool moves and
// clicks the pointer as a touch screen in pointer mode does, so events
// pass through the X server, the toolkit and every event filter.
namespace xinput {

inline void xdo(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

inline void moveTo(const QPoint& p)
{
    xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

inline void tap(const QPoint& p)
{
    moveTo(p);
    xdo({"click", "1"});
}

// The middle of `w` in screen coordinates.
inline QPoint center(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

// A finger drag: press, move in small steps, release.
inline void drag(const QPoint& from, const QPoint& to, int steps = 12)
{
    moveTo(from);
    xdo({"mousedown", "1"});
    for (int i = 1; i <= steps; ++i) {
        moveTo(from + (to - from) * i / steps);
        eventwait::Pump(15);
    }
    xdo({"mouseup", "1"});
}

// Saves a picture of the screen as `name`.png when FOLIVAR_SCREENSHOTS
// names a folder.
inline void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("FOLIVAR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    eventwait::Pump(300);
    QProcess::execute(QStringLiteral("import"), {"-window", "root", folder + u'/' + name + ".png"});
}

}  // namespace xinput
