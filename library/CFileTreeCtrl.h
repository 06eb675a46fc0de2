#pragma once

#include "library/CContentLoaders.h"
#include "library/ContentList.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTreeWidget>
#include <vector>

namespace library {

class IFileTreeHost;

// The content tree on the left of the main window: the newspaper list or
// one category's folders and files. It paints over the window's skin, marks
// the current item with a thin frame, scrolls under a finger, and opens a
// chosen item in the viewer of its host that suits it.
class CFileTreeCtrl final : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFileTreeCtrl(QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    // The window that shows what the tree opens; without one the tree only
    // lists content.
    void SetHost(IFileTreeHost* host) { m_pHost = host; }

    void InitTree();
    void ClearTree();
    void LoadPaperList(const QString& iniPath);
    void FillCategory(const QString& categoryKey, const QStringList& extensions);
    QString GetItemPath(int category, QTreeWidgetItem* item);
    void OpenItem(int category, QString path);
    QString NextVideo(QString current);
    void PlayNextVideo();
    // Redraws the skin under the tree and the tree after a scroll that
    // counted; true when it did.
    bool RepaintIfScrolled();
    // Drops the selection frame (a new category starts without one).
    void ClearSelectionFrame() { m_rcSel = QRect(); }

    // The frame drawn around the current row, in viewport coordinates;
    // null when none is drawn.
    QRect SelectionFrame() const { return m_rcSel; }

    // What the category shown holds: its files in scan order and the video
    // playing last.
    const library::CContentList& Content() const { return m_content; }

    // The row of the listed file `path` (one of Content().Files()), or
    // nullptr.
    QTreeWidgetItem* ItemOfFile(const QString& path) const;

    // The item whose whole row, not only its caption, holds `viewportPoint`.
    QTreeWidgetItem* ItemAtRow(const QPoint& viewportPoint) const;

    // The full-row rectangle of an item in viewport coordinates; empty when
    // the item is not laid out.
    QRect ItemRowRect(QTreeWidgetItem* item) const;

    // Scroll bookkeeping for a scroll step with the cursor at `cursor`
    // (screen coordinates).
    void OnScrolled(Qt::Orientation orientation, const QPoint& cursor);

    // A tap on a folder row: opens the folder when closed, closes it when
    // open (the root's collapse rule still applies).
    void ToggleFolder(QTreeWidgetItem* item);

    // Answer to an expand or collapse of `item`: false refuses it.
    bool OnItemExpanding(QTreeWidgetItem* item, bool expand);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    Q_DISABLE_COPY_MOVE(CFileTreeCtrl)

    void InsertEntries(const std::vector<library::ContentEntry>& entries, QTreeWidgetItem* parent, int image);
    QTreeWidgetItem* InsertItem(const QString& caption, int image, QTreeWidgetItem* parent);
    IFileTreeHost* Host() const { return m_pHost; }

    void OpenPaper(const QString& path);
    void OpenArticle(QString path);
    bool OpenVideo(const QString& path);  // true when the file plays
    void OpenPicture(const QString& path);
    void OpenFlash(const QString& path);

    void OnSelectionChanged(QTreeWidgetItem* current);
    void OnCollapsed(QTreeWidgetItem* item);
    void OnExpanded(QTreeWidgetItem* item);

    IFileTreeHost* m_pHost = nullptr;
    library::CContentList m_content;
    std::vector<QTreeWidgetItem*> m_arrItems;  // the file items, parallel to m_content.Files()
    QString m_strCurPaper;
    QRect m_rcSel;  // selection frame, viewport coordinates; null: none
    QRect m_rcSaved;  // the frame before the last selection change or collapse
    QPoint m_ptLast;  // cursor at the last scroll step that counted
    bool m_bScrolled = false;
    std::vector<QIcon> m_imageList;
    library::CContentLoaders m_loaders;
};

}  // namespace library
