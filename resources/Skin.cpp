/*
 * Serves skin pictures by number from the program's resources, through Qt's pixmap cache.
 */
#include "resources/Skin.h"

#include <QPixmapCache>
#include <QString>

namespace resources {

QPixmap Bitmap(int id)
{
    const QString key = QStringLiteral(":/skin/%1.png").arg(id);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(key);
        // A failed load is not cached, so the next call tries again.
        if (!pixmap.isNull())
            QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

}  // namespace resources
