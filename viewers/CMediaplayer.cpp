/*
 * Places an empty window: Create changes the parent only when it differs, since setParent hides a
 * widget, and sets visibility last, while close does nothing so the window stays.
 */
#include "viewers/CMediaplayer.h"

#include "viewers/ViewerAccessibility.h"

namespace viewers {

CMediaplayer::CMediaplayer(QWidget* pParent) : QWidget(pParent)
{
    viewers::SetViewerAccessibility(this, QAccessible::Pane, QStringLiteral("媒体播放器"));
    setAttribute(Qt::WA_NoSystemBackground);
}

void CMediaplayer::Create(const QString& strWindowName, bool bVisible, const QRect& rc, QWidget* pParent, int nId)
{
    if (pParent != parentWidget())
        setParent(pParent);
    setObjectName(strWindowName);
    setProperty("controlId", nId);
    setGeometry(rc);
    setVisible(bVisible);
}

void CMediaplayer::close() {}

}  // namespace viewers
