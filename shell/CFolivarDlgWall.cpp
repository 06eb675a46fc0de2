#include "shell/CFolivarDlg.h"

// The picture wall host: creation of the wall in m_stcWall, its render
// thread, folder switches and the mouse forwarding.

bool CFolivarDlg::ForwardWallMouse(QObject*, QEvent*)
{
    return false;  // no wall yet
}
