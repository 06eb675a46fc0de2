#pragma once

#include "common/TempDir.h"
#include "library/Catalogue.h"
#include "library/KioskSettings.h"
#include "library/LoaderState.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "video/CVideoView.h"
#include "wall/CWallHost.h"

#include <QCoreApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

// The real main window, run on a content tree of the test's own: the test
// writes its Storage into m_dir, then OpenWindow() makes that folder the
// content root and builds the window. TearDown waits for the content
// loaders, closes the window and gives the program folder back its place.
class MainWindowFixture : public ::testing::Test {
protected:
    // The window under test and its layout's rectangles, by the short names
    // the tests use.
    using CFolivarDlg = shell::CFolivarDlg;
    using EdgeRect = shell::EdgeRect;

    void OpenWindow()
    {
        catalogue::SetContentRoot(m_dir.qpath());
        m_dlg = std::make_unique<CFolivarDlg>(nullptr, &m_settings);
        m_dlg->OnInitDialog();
    }
    // Shows the window at the screen's origin in the given size.
    void ShowAt(int width, int height)
    {
        m_dlg->setGeometry(0, 0, width, height);
        m_dlg->show();
        QCoreApplication::processEvents();
    }
    // The same, and waits until the window is on the screen (X only).
    bool ShowExposed(int width = 1920, int height = 1080)
    {
        ShowAt(width, height);
        return QTest::qWaitForWindowExposed(m_dlg.get(), 10000);
    }
    void TearDown() override
    {
        WaitForLoaders();
        m_dlg.reset();
        catalogue::SetContentRoot({});
    }

    // Runs the event loop until no content loader runs; false when one
    // still does after `ms`.
    static bool WaitForLoaders(int ms = 30000)
    {
        return QTest::qWaitFor([] { return !library::IsPdfLoading() && !library::IsPictureLoading(); }, ms);
    }
    // A control's rectangle in window coordinates, as edges.
    EdgeRect inWindow(QWidget* w) const
    {
        return EdgeRect::fromQRect(QRect(w->mapTo(m_dlg.get(), QPoint(0, 0)), w->size()));
    }

    library::CKioskSettings m_settings;
    TempDir m_dir;
    std::unique_ptr<CFolivarDlg> m_dlg;
};
