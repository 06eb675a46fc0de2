/*
 * Floats one bitmap button over full-screen video and turns a click on it into a call to the
 * owner. The constructor builds the button and gives it the skin's pictures and colours, which
 * SetButtonBitmaps can swap later. CVideoView places and shows the window, and resizeEvent keeps
 * the button at its size.
 */
#include "video/CVideoFullScreen.h"

#include "platform/ui/CButtonST.h"
#include "platform/ui/SkinColours.h"
#include "platform/ui/DialogUnits.h"
#include "resources/Skin.h"
#include "resources/resource.h"

#include <QFont>
#include <QResizeEvent>

namespace video {

CVideoFullScreen::CVideoFullScreen(QWidget* parent)
    // A tool window stays above its owner, which covers the whole screen.
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("videoFullScreen"));
    setAccessibleName(QStringLiteral("退出全屏"));
    // Black around the button's picture, like the video it floats over.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    const QFont templateFont(QStringLiteral("Noto Sans CJK SC"), 8);
    // Only a starting size: CVideoView::ShowFullViewWindow sets the geometry anew each time it
    // shows the window.
    resize(platform::ui::DialogUnitsToPixels(QRect(0, 0, 54, 30), templateFont).size());

    m_btn = new platform::ui::CButtonST(this);
    m_btn->setObjectName(QStringLiteral("button%1").arg(IDC_LEAVE_FULLSCREEN));
    m_btn->setAccessibleName(QStringLiteral("退出全屏"));
    // Needed here too, as Qt holds back a hidden widget's resize event until it is shown.
    m_btn->setGeometry(rect());
    connect(m_btn, &QAbstractButton::clicked, this, &CVideoFullScreen::OnButton);
    OnInitDialog();
}

// Uses m_btn unchecked, so the constructor calls it only after creating the button.
void CVideoFullScreen::OnInitDialog()
{
    m_btn->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_ON_HOVER), resources::Bitmap(IDB_FULLVIEW_ON_NORMAL));
    m_btn->SetAlign(platform::ui::CButtonST::ALIGN_VERT);
    m_btn->SetColorIn(platform::ui::Skin().buttonTextIn);
    m_btn->SetColorOut(platform::ui::Skin().buttonTextOut);
    m_btn->DrawTransparent(true);
}

void CVideoFullScreen::SetButtonBitmaps(const QPixmap& in, const QPixmap& out)
{
    // One null picture drops both, so a custom picture is never paired with a skin one.
    if (in.isNull() || out.isNull())
        m_btn->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_ON_HOVER), resources::Bitmap(IDB_FULLVIEW_ON_NORMAL));
    else
        m_btn->SetBitmaps(in, out);
}

void CVideoFullScreen::SetOwner(std::function<void()> leaveVideoFullScreen)
{
    m_fnLeaveOwner = std::move(leaveVideoFullScreen);
}

void CVideoFullScreen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The button always fills the window, whatever rectangle it is given.
    if (m_btn)
        m_btn->setGeometry(rect());
}

void CVideoFullScreen::OnButton()
{
    // Without a callback, the click still hides the window.
    hide();
    if (m_fnLeaveOwner)
        m_fnLeaveOwner();
}

}  // namespace video
