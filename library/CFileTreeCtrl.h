#pragma once

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class IFileTreeHost;

// The content tree on the left of the main window: the newspaper list or
// one category's folders and files. It paints over the window's skin, marks
// the current item with a thin blue frame, scrolls under a finger, and opens
// a chosen item in the viewer that suits it.
class CFileTreeCtrl final : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFileTreeCtrl(QWidget* parent = nullptr);
    ~CFileTreeCtrl() override;

    void InitTree();
    void ClearTree();
    void LoadPaperList(const QString& iniPath);
    void FillCategory(const QString& categoryKey, const QStringList& extensions);
    QString GetItemPath(int category, QTreeWidgetItem* item);
    void OpenItem(int category, QString path);
    QString NextVideo(QString current);
    void PlayNextVideo();
    void RepaintIfScrolled();
    // Drops the selection frame (a new category starts without one).
    void ClearSelectionFrame() { m_rcSel = QRect(); }

    // How long a PDF load may run before the next request replaces it
    // (10 s); the same for every tree.
    static void SetPdfLoadTimeout(std::chrono::milliseconds timeout);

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

    QRect m_rcSel;  // selection frame, viewport coordinates; null: none
    QRect m_rcSaved;  // the frame before the last selection change or collapse
    QPoint m_ptLast;  // cursor at the last scroll step that counted
    bool m_bScrolled = false;
    QStringList m_arrPaths;  // full paths of the file items, in insertion order
    std::vector<QTreeWidgetItem*> m_arrItems;  // the file items, parallel to m_arrPaths
    QString m_strLastVideo;
    QString m_strCurPaper;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    Q_DISABLE_COPY_MOVE(CFileTreeCtrl)

    bool FillFolder(const QString& folder, const QStringList& extensions, QTreeWidgetItem* parent, int image,
                    bool listFiles, std::vector<std::pair<unsigned long, unsigned long>>& visited);
    QTreeWidgetItem* InsertItem(const QString& caption, int image, QTreeWidgetItem* parent);
    IFileTreeHost* Host() const;

    void OpenPaper(const QString& path);
    void OpenArticle(QString path);
    bool OpenVideo(const QString& path);  // true when the file plays
    void OpenPicture(const QString& path);
    void OpenFlash(QString path);

    void OnSelectionChanged(QTreeWidgetItem* current);
    void OnCollapsed(QTreeWidgetItem* item);
    void OnExpanded(QTreeWidgetItem* item);

    std::vector<QIcon> m_imageList;
    // Loader threads are kept only so the tree can wait for them when it
    // goes: a loader still running then would call into a destroyed window.
    std::thread m_pdfLoader;
    std::thread m_pictureLoader;
};
