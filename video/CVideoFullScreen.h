#pragma once

#include <QDialog>

#include <functional>

class QPixmap;

namespace platform::ui {
class CButtonST;
}

namespace video {

// The one control on screen while a video fills the whole window: a small
// borderless window with one bitmap button, placed where the full-view
// button stood. Its button hides it and asks the owner to leave full view.
class CVideoFullScreen final : public QDialog {
    Q_OBJECT
public:
    // Builds the window from its template (hidden, no caption or border,
    // 54 x 30 dialog units, one button filling it) over `parent`.
    explicit CVideoFullScreen(QWidget* parent = nullptr);

    // The owner's way back to the normal layout, called after the window
    // has hidden itself. Unset until the owner sets it.
    void SetOwner(std::function<void()> leaveVideoFullScreen);
    // The button's pictures (`in` while pressed); null ones give the skin's
    // again.
    void SetButtonBitmaps(const QPixmap& in, const QPixmap& out);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CVideoFullScreen)

    void OnInitDialog();
    void OnButton();

    platform::ui::CButtonST* m_btn = nullptr;  // control 1000
    std::function<void()> m_fnLeaveOwner;
};

}  // namespace video
