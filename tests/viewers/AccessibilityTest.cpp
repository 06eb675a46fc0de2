// Every viewer tells assistive technology what it is and what it shows.

#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/CMediaplayer.h"
#include "viewers/CPdfreader.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QProgressBar>

#include <gtest/gtest.h>

using viewers::CDlgProgress;
using viewers::CExplorer;
using viewers::CFlash;
using viewers::CMediaplayer;
using viewers::CPdfreader;

TEST(ViewerAccessibility, RolesAndNames)
{
    // Owns the five viewers below as their Qt parent, so they are deleted with it when the test
    // ends and need no delete of their own.
    QWidget window;
    auto* browser = new CExplorer(&window);
    auto* pdf = new CPdfreader(&window);
    auto* flash = new CFlash(&window);
    auto* player = new CMediaplayer(&window);
    auto* progress = new CDlgProgress(&window);
    // Roles and names are compared exactly. The last row checks a child of the progress dialog, so
    // the bar must carry its own role and name besides the dialog's.
    const struct {
        QWidget* w;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {browser, QAccessible::WebDocument, "网页浏览器"},
        {pdf, QAccessible::Document, "PDF 阅读器"},
        {flash, QAccessible::Animation, "动画播放器"},
        {player, QAccessible::Pane, "媒体播放器"},
        {progress, QAccessible::Dialog, "正在载入..."},
        {progress->findChild<QProgressBar*>(), QAccessible::ProgressBar, "载入进度"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.w);
        // Stops the whole test rather than one row, because the checks below dereference the
        // pointer; later rows then go unchecked.
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}
