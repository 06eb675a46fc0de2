/*
 * Decides whether web views are composed by the GPU or in software. A non-empty QT_QUICK_BACKEND
 * settles it without touching OpenGL; otherwise a throwaway context reports its renderer string,
 * which is matched against known processor rasterizers. A software verdict also switches Qt
 * Quick's graphics API for the process, so the choice must come before the first Qt Quick window
 * is set up.
 */
#include "viewers/WebComposition.h"

#include "platform/log/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QString>

namespace viewers {
namespace {

// The renderer string of the default OpenGL context, empty when none can be
// made current.
QString ProbeRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* pName = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // glGetString answers only while the context is current, and fromLatin1 copies the text, so
    // the result outlives the context.
    QString strRenderer = pName ? QString::fromLatin1(pName) : QString();
    context.doneCurrent();
    return strRenderer;
}

}  // namespace

bool IsSoftwareRenderer(const QString& strRenderer)
{
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    const QString strLower = strRenderer.trimmed().toLower();
    if (strLower.isEmpty())
        return true;
    // A substring match, because drivers add details: "llvmpipe (LLVM, 256 bits)" still contains
    // "llvmpipe".
    for (const char* pName : kSoftware)
        if (strLower.contains(QLatin1String(pName)))
            return true;
    return false;
}

WebComposition ChooseWebComposition()
{
    const QString strForced = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (!strForced.isEmpty()) {
        // Qt Quick reads this variable itself, so no setGraphicsApi call is made here. Only the
        // exact lower-case "software" counts; another value, even "Software", yields Gpu.
        const bool bSoftware = strForced == QLatin1String("software");
        qCInfo(lcStart).noquote() << QStringLiteral("web composition %1 (QT_QUICK_BACKEND=%2)")
                                         .arg(bSoftware ? QStringLiteral("software") : QStringLiteral("gpu"),
                                              strForced);
        return bSoftware ? WebComposition::Software : WebComposition::Gpu;
    }
    const QString strRenderer = ProbeRenderer();
    const bool bSoftware = IsSoftwareRenderer(strRenderer);
    if (bSoftware)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcStart).noquote() << QStringLiteral("web composition %1 (OpenGL renderer: %2)")
                                     .arg(bSoftware ? QStringLiteral("software") : QStringLiteral("gpu"),
                                          strRenderer.isEmpty() ? QStringLiteral("none") : strRenderer);
    return bSoftware ? WebComposition::Software : WebComposition::Gpu;
}

}  // namespace viewers
