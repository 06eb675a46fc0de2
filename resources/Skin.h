#pragma once

#include <QPixmap>

namespace resources {

// The skin picture with the given bitmap or icon number (resource.h); a null
// pixmap for a number that has none.
QPixmap Bitmap(int id);

}  // namespace resources
