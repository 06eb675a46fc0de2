#include "viewers/WebSurfaces.h"

#include <QApplication>
#include <QQuickWidget>

namespace viewers {

QList<QPointer<QWidget>> UnboundWebSurfaces()
{
    QList<QPointer<QWidget>> surfaces;
    // A container in a view has the view as its parent; one never shown
    // on the screen has no window of its own either.
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (qobject_cast<QQuickWidget*>(pWidget) && !pWidget->isVisible()
            && !pWidget->testAttribute(Qt::WA_WState_Created))
            surfaces.append(pWidget);
    return surfaces;
}

void DeleteWebSurfaces(const QList<QPointer<QWidget>>& surfaces)
{
    for (const QPointer<QWidget>& pSurface : surfaces)
        delete pSurface.data();  // one the engine deleted meanwhile is null
}

}  // namespace viewers
