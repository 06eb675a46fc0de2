#pragma once

#include <QWidget>

namespace viewers {

// The media player window. The kiosk never gives it anything to play: it is
// created once, kept at an empty rectangle and closed by the category
// commands, so it is a plain, empty window.
class CMediaplayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMediaplayer)
public:
    static constexpr int IDC = 1013;

    explicit CMediaplayer(QWidget* pParent = nullptr);

    // Creates the window: name, visibility, rectangle (parent coordinates),
    // parent and control id.
    void Create(const QString& strWindowName, bool bVisible, const QRect& rc, QWidget* pParent, int nId);
    // Closes the current media. There never is any; the window itself stays
    // (unlike QWidget::close, which this hides on purpose).
    void close();
};

}  // namespace viewers
