// How web views reach the screen: on a machine whose only OpenGL is a
// processor rasterizer (Xvfb with Mesa here), the kiosk's window keeps
// painting as plain images, with the page still on screen.

#include "common/EventWait.h"
#include "viewers/WebComposition.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

using viewers::ChooseWebComposition;
using viewers::IsSoftwareRenderer;
using viewers::WebComposition;

TEST(WebComposition, RendererStringsSayWhereTheDrawingRuns)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Google SwiftShader", true},
        {"", true},  // no OpenGL context at all
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
        {"NV137", false},
        {"virgl", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
}

// The window a tap repaints: a button beside a web view showing a red page.
// With the composition chosen for a software rasterizer, the window stays a
// plain raster window (each repaint of the button is a small image, not a
// full-screen OpenGL draw) and the page's red is on the screen.
TEST(WebComposition, ASoftwareRasterizerKeepsTheWindowARasterWindow)
{
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) << "the test probes by itself";
    ASSERT_EQ(ChooseWebComposition(), WebComposition::Software) << "Xvfb has only Mesa's software OpenGL";

    QWidget window;
    window.setGeometry(0, 0, 640, 480);
    auto* button = new QPushButton(QStringLiteral("报纸"), &window);
    button->setGeometry(0, 0, 640, 60);
    auto* view = new QWebEngineView(&window);
    view->setGeometry(0, 60, 640, 420);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral("<body style='margin:0;background:#c03030'></body>"));
    window.show();
    ASSERT_TRUE(loaded.wait(eventwait::Deadline(20000)));

    const auto pageOnScreen = [&] {
        const QImage shot = window.screen()->grabWindow(0, 0, 0, 640, 480).toImage();
        const QRgb pixel = shot.pixel(320, 300);
        return qAbs(qRed(pixel) - 0xc0) < 8 && qAbs(qGreen(pixel) - 0x30) < 8 && qAbs(qBlue(pixel) - 0x30) < 8;
    };
    EXPECT_TRUE(eventwait::Until(pageOnScreen, 10000)) << "the page is not on the screen";
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface)
        << "the window composes through OpenGL: every repaint redraws the whole screen";
}
