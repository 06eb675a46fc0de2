#include "library/CFileTreeCtrl.h"
#include "platform/log/Log.h"

#include "library/Catalogue.h"
#include "library/IFileTreeHost.h"
#include "platform/files/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/ui/SkinColours.h"
#include "resources/Skin.h"
#include "resources/resource.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QStyledItemDelegate>
#include <filesystem>

namespace library {

namespace {

namespace fs = std::filesystem;
using platform::files::fromPath;
using platform::files::toPath;

constexpr int kRowHeight = 40;
// The column left of a folder's caption, where its arrow sits: wide enough
// for a fingertip, as high as the row.
constexpr int kArrowWidth = 40;

// Rows of a fixed height; everything else as the style draws it.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The selection is shown by the tree's frame, not by a filled row.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

bool isRegularFile(const QString& path)
{
    std::error_code ec;
    return fs::is_regular_file(toPath(path), ec);
}

QString trimTrailing(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

}  // namespace

CFileTreeCtrl::CFileTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);  // no buttons at the root level
    setIndentation(kArrowWidth);
    // Folders open and close by a tap anywhere on their row (the main
    // window's tap handling), the arrow included; the view's own press on
    // the arrow would toggle a second time.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);  // full-row selection
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setItemDelegate(new RowDelegate(this));
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("内容目录"));

    // The window's skin shows through wherever the tree draws nothing.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, QColor(platform::ui::Skin().treeText));
    pal.setColor(QPalette::HighlightedText, QColor(platform::ui::Skin().treeText));
    pal.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(pal);
    viewport()->setPalette(pal);

    // Finger drags scroll the tree with momentum; taps still select.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.3);
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    QScroller::scroller(viewport())->setScrollerProperties(props);

    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelectionChanged(current); });
    connect(this, &QTreeWidget::itemCollapsed, this, &CFileTreeCtrl::OnCollapsed);
    connect(this, &QTreeWidget::itemExpanded, this, &CFileTreeCtrl::OnExpanded);
}

CFileTreeCtrl::~CFileTreeCtrl()
{
    QScroller::ungrabGesture(viewport());
}

void CFileTreeCtrl::InitTree()
{
    setIconSize(QSize(32, 32));
    m_imageList.clear();
    for (int id : {IDB_TREE_FOLDER, IDB_TREE_PAPER, IDB_TREE_PDF, IDB_TREE_VIDEO, IDB_TREE_FLASH})
        m_imageList.emplace_back(resources::Bitmap(id));
}

void CFileTreeCtrl::ClearTree()
{
    m_rcSel = QRect();
    clear();
    m_content.Clear();
    m_arrItems.clear();
}

QTreeWidgetItem* CFileTreeCtrl::InsertItem(const QString& caption, int image, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, platform::files::displayName(caption));
    item->setData(0, Qt::UserRole, caption);  // the exact name, for paths
    if (image >= 0 && image < static_cast<int>(m_imageList.size()))
        item->setIcon(0, m_imageList[static_cast<size_t>(image)]);
    return item;
}

void CFileTreeCtrl::LoadPaperList(const QString& iniPath)
{
    ClearTree();
    if (iniPath.isEmpty())
        return;
    QTreeWidgetItem* root = InsertItem(catalogue::kHomeCaption, catalogue::IMAGE_FOLDER, nullptr);
    const QStringList entries = platform::profile::readSection(catalogue::kPaperSection, 6000, iniPath);
    for (const QString& entry : entries) {
        const qsizetype eq = entry.indexOf(u'=');
        InsertItem(eq < 0 ? QString() : entry.left(eq), catalogue::IMAGE_PAPER, root);
    }
    expandItem(root);
}

void CFileTreeCtrl::FillCategory(const QString& categoryKey, const QStringList& extensions)
{
    ClearTree();
    // Storage may be a link that a content sync swaps for a new tree at any
    // moment; following it once keeps the whole listing in one tree.
    QString base = catalogue::StorageRoot();
    std::error_code linkError;
    if (fs::is_symlink(toPath(base), linkError)) {
        const fs::path resolved = fs::canonical(toPath(base), linkError);
        if (!linkError)
            base = fromPath(resolved);
    }
    const catalogue::CategoryInfo* info = nullptr;
    for (const catalogue::CategoryInfo& c : catalogue::categories()) {
        if (!c.key.isEmpty() && c.key == categoryKey)
            info = &c;
    }
    if (!info)
        return;

    QTreeWidgetItem* root = InsertItem(info->rootCaption, catalogue::IMAGE_FOLDER, nullptr);
    m_content.Scan(base + u'/' + info->key, extensions, info->listsFiles);
    InsertEntries(m_content.Entries(), root, info->itemImage);

    if (info->code != CAT_VIDEO) {  // articles, pictures and animations open their first entry
        QTreeWidgetItem* first = root;
        while (first->childCount() > 0)
            first = first->child(0);
        const QString path = catalogue::ResolvePath(GetItemPath(info->code, first));
        switch (info->code) {
        case CAT_ARTICLE: OpenArticle(path); break;
        case CAT_PICTURE: OpenPicture(path); break;
        default: OpenFlash(path); break;
        }
    }
    expandItem(root);

    if (info->code == CAT_VIDEO && !m_content.Files().isEmpty()) {
        m_content.SetLastVideo(m_content.Files().back());
        PlayNextVideo();
    }
}

void CFileTreeCtrl::InsertEntries(const std::vector<library::ContentEntry>& entries, QTreeWidgetItem* parent, int image)
{
    for (const library::ContentEntry& entry : entries) {
        if (entry.IsFolder()) {
            InsertEntries(entry.children, InsertItem(entry.name, catalogue::IMAGE_FOLDER, parent), image);
            continue;
        }
        m_arrItems.push_back(InsertItem(entry.name, image, parent));
    }
}

QTreeWidgetItem* CFileTreeCtrl::ItemOfFile(const QString& path) const
{
    const qsizetype i = m_content.Files().indexOf(path);
    return i < 0 ? nullptr : m_arrItems[static_cast<size_t>(i)];
}

QString CFileTreeCtrl::GetItemPath(int category, QTreeWidgetItem* item)
{
    if (!item)
        return {};
    if (category == CAT_PAPER) {
        m_strCurPaper = item->data(0, Qt::UserRole).toString();
        if (m_strCurPaper == catalogue::kHomeCaption)
            return catalogue::HomePage();
        return platform::profile::readString(catalogue::kPaperSection, m_strCurPaper, QString(), 1000,
                                             catalogue::PaperIni());
    }
    const catalogue::CategoryInfo* info = catalogue::categoryInfo(category);
    if (!info || info->key.isEmpty())
        return {};
    QString result;
    QTreeWidgetItem* firstRoot = topLevelItem(0);
    for (QTreeWidgetItem* at = item; at && at != firstRoot; at = at->parent())
        result = u'/' + at->data(0, Qt::UserRole).toString() + result;
    return QStringLiteral("./") + catalogue::kStorage + u'/' + info->key + result;
}

void CFileTreeCtrl::OpenItem(int category, QString path)
{
    path = trimTrailing(path);
    if (path.isEmpty())
        return;
    // Content opens by its full path under the content root; a newspaper's
    // "path" is an address.
    if (category != CAT_PAPER)
        path = catalogue::ResolvePath(path);
    switch (category) {
    case CAT_PAPER: OpenPaper(path); break;
    case CAT_ARTICLE: OpenArticle(path); break;
    case CAT_VIDEO: OpenVideo(path); break;
    case CAT_PICTURE: OpenPicture(path); break;
    case CAT_FLASH: OpenFlash(path); break;
    default: break;
    }
}

void CFileTreeCtrl::OpenPaper(const QString& path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->BrowserNavigate(QStringLiteral("about:blank"));
    host->RepaintWindow();
    if (host->IsOnline()) {
        host->BrowserNavigate2(path);
        return;
    }
    const QString address =
        platform::profile::readString(catalogue::kPaperSection, m_strCurPaper, QString(), 1000, catalogue::PaperIni());
    const QString target = catalogue::OfflinePaperTarget(m_strCurPaper, address, path);
    host->BrowserNavigate2(target);
}

void CFileTreeCtrl::OpenArticle(QString path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    m_loaders.LoadPdf(host, path);
}

bool CFileTreeCtrl::OpenVideo(const QString& path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return false;
    host->RepaintWindow();
    // The first open happens on this thread: a pipe or a device would hold
    // the whole window, so only a regular file is handed on.
    if (!isRegularFile(path)) {
        qCWarning(lcTree).noquote() << "video not found or not a regular file:" << path;
        return false;
    }
    const bool playing = host->LoadVideo(path);
    m_content.SetLastVideo(path);
    return playing;
}

void CFileTreeCtrl::OpenPicture(const QString& path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    m_loaders.LoadPictures(host, path);
}

void CFileTreeCtrl::OpenFlash(const QString& path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    const QString movie = host->FlashMovie();
    const qsizetype slash = std::max(movie.lastIndexOf(u'/'), movie.lastIndexOf(u'\\'));
    if (movie.mid(slash + 1) == QStringLiteral("book.swf"))
        host->RecreateFlash();
    host->FlashLoadMovie(0, path);
    host->FlashPlay();
}

QString CFileTreeCtrl::NextVideo(QString current)
{
    const qsizetype next = m_content.NextIndex(current);
    if (next < 0)
        return {};
    QTreeWidgetItem* item = m_arrItems[static_cast<size_t>(next)];
    if (item->parent())
        expandItem(item->parent());
    m_rcSel = ItemRowRect(item);
    viewport()->update();
    return m_content.Files()[next];
}

void CFileTreeCtrl::PlayNextVideo()
{
    // A file that cannot be played (damaged, vanished, too short) is passed
    // over for the one after it, so an unattended list keeps playing. At
    // most one round: when nothing in the list plays, the view is left in
    // its stopped state and nothing more is tried until the next end or tap.
    QString current = m_content.LastVideo();
    for (qsizetype tried = 0; tried < m_content.Files().size(); ++tried) {
        const QString next = NextVideo(current);
        if (next.isEmpty() || OpenVideo(next))
            break;
        current = next;
    }
    if (IFileTreeHost* host = Host())
        host->RepaintWindow();
}

bool CFileTreeCtrl::RepaintIfScrolled()
{
    if (!m_bScrolled)
        return false;
    m_bScrolled = false;
    // Redraw the window's skin under the tree, then the tree over it.
    if (parentWidget())
        parentWidget()->update(geometry());
    viewport()->update();
    return true;
}

QTreeWidgetItem* CFileTreeCtrl::ItemAtRow(const QPoint& viewportPoint) const
{
    // Beside a short caption lies no cell of the column: look up the row at
    // the column's own left edge.
    const int x = std::max(0, header()->sectionViewportPosition(0));
    QTreeWidgetItem* item = itemAt(QPoint(x, viewportPoint.y()));
    return item && ItemRowRect(item).contains(viewportPoint) ? item : nullptr;
}

QRect CFileTreeCtrl::ItemRowRect(QTreeWidgetItem* item) const
{
    const QRect r = visualItemRect(item);
    if (!r.isValid())
        return {};
    return QRect(0, r.top(), viewport()->width(), r.height());
}

void CFileTreeCtrl::OnScrolled(Qt::Orientation orientation, const QPoint& cursor)
{
    if (orientation == Qt::Horizontal) {
        if (std::abs(cursor.x() - m_ptLast.x()) > 10) {
            m_bScrolled = true;
            m_ptLast = cursor;
        }
        return;
    }
    m_rcSel = QRect();
    if (std::abs(cursor.y() - m_ptLast.y()) > 37) {
        m_bScrolled = true;
        m_ptLast = cursor;
    }
}

void CFileTreeCtrl::ToggleFolder(QTreeWidgetItem* item)
{
    if (!item || item->childCount() == 0)
        return;
    if (item->isExpanded()) {
        collapseItem(item);
        return;
    }
    // The tap has just framed this row: the frame an expand brings back
    // is this one, not the one before the tap.
    if (!m_rcSel.isNull())
        m_rcSaved = m_rcSel;
    expandItem(item);
}

bool CFileTreeCtrl::OnItemExpanding(QTreeWidgetItem*, bool expand)
{
    if (expand) {
        m_rcSel = m_rcSaved;
    } else {
        m_rcSaved = m_rcSel;
        m_rcSel = QRect();
    }
    if (parentWidget())
        parentWidget()->update(geometry());
    viewport()->update();
    return expand || currentItem() == nullptr || currentItem() != topLevelItem(0);
}

void CFileTreeCtrl::OnCollapsed(QTreeWidgetItem* item)
{
    if (!OnItemExpanding(item, false)) {
        // Nothing may be collapsed while the root is selected.
        const QSignalBlocker block(this);
        expandItem(item);
        m_rcSel = m_rcSaved;
    }
}

void CFileTreeCtrl::OnExpanded(QTreeWidgetItem* item)
{
    OnItemExpanding(item, true);
}

void CFileTreeCtrl::OnSelectionChanged(QTreeWidgetItem* current)
{
    m_rcSaved = m_rcSel;
    IFileTreeHost* host = Host();
    if (m_rcSaved.width() == 0 && host)
        host->RefreshBrowser();
    m_rcSel = current ? ItemRowRect(current) : QRect();
    if (host)
        host->RepaintWindow();
    viewport()->update();
}

void CFileTreeCtrl::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    QPainter p(viewport());
    p.setPen(QPen(QColor(platform::ui::Skin().treeFrame), 1));
    const int l = m_rcSel.isNull() ? 0 : m_rcSel.left();
    const int t = m_rcSel.isNull() ? 0 : m_rcSel.top();
    const int r = m_rcSel.isNull() ? 0 : m_rcSel.left() + m_rcSel.width();
    const int b = m_rcSel.isNull() ? 0 : m_rcSel.top() + m_rcSel.height();
    if (m_rcSel.isNull()) {
        // No frame: the strokes shrink to the two pixels at the origin.
        p.drawPoint(0, 0);
        p.drawPoint(1, 0);
        return;
    }
    const QPoint pts[] = {{l + 1, t}, {r - 1, t}, {r - 1, b}, {l + 1, b}, {l + 1, t}};
    p.drawPolyline(pts, 5);
}

void CFileTreeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (ItemAtRow(event->position().toPoint()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QTreeWidget::mouseMoveEvent(event);
}

void CFileTreeCtrl::focusInEvent(QFocusEvent* event)
{
    // The view makes its first row current when it gets the focus without
    // one (the window's activation at start): that would frame "主页"
    // before anyone tapped. Only a tap chooses a row.
    const bool hadCurrent = currentIndex().isValid();
    {
        const QSignalBlocker block(this);
        QTreeWidget::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid())
            selectionModel()->clearCurrentIndex();
    }
}

void CFileTreeCtrl::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    if (dx != 0)
        OnScrolled(Qt::Horizontal, QCursor::pos());
    if (dy != 0)
        OnScrolled(Qt::Vertical, QCursor::pos());
    viewport()->update();
}

}  // namespace library
