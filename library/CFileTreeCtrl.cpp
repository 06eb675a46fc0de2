#include "library/CFileTreeCtrl.h"
#include "library/LoaderFlags.h"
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
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>

std::atomic<bool> g_bPdfLoading{false};
std::atomic<bool> g_bPictureLoading{false};

namespace {

using Clock = std::chrono::steady_clock;

// Which PDF load is the current one. A load that takes longer than the
// time-out (a file on a stalled network or USB mount) no longer blocks the
// viewer: the next request starts a new load, and the stalled one, should
// it ever return, finds that it is no longer current and does nothing.
struct PdfGate {
    std::mutex lock;
    std::uint64_t nTicket = 0;  // guarded by lock
    Clock::time_point since;  // guarded by lock: start of the current load
    std::chrono::milliseconds timeout{10000};  // guarded by lock
};

PdfGate& Gate()
{
    static PdfGate gate;
    return gate;
}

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

bool isFolder(const QString& path)
{
    std::error_code ec;
    return fs::is_directory(toPath(path), ec);
}

bool isRegularFile(const QString& path)
{
    std::error_code ec;
    return fs::is_regular_file(toPath(path), ec);
}

bool isExistingFile(const QString& path)
{
    std::error_code ec;
    const auto status = fs::status(toPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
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
    if (m_pdfLoader.joinable()) {
        // Wait for a load in progress, but never past its time-out: a
        // stalled one is let go and can no longer reach the window.
        Clock::time_point deadline;
        {
            std::lock_guard guard(Gate().lock);
            deadline = Gate().since + Gate().timeout;
        }
        while (g_bPdfLoading.load() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard guard(Gate().lock);
        if (g_bPdfLoading.load()) {
            ++Gate().nTicket;
            g_bPdfLoading.store(false);
            m_pdfLoader.detach();
        } else {
            m_pdfLoader.join();
        }
    }
    if (m_pictureLoader.joinable())
        m_pictureLoader.join();
}

void CFileTreeCtrl::InitTree()
{
    catalogue::RecordStartFolder();
    setIconSize(QSize(32, 32));
    m_imageList.clear();
    for (int id : {IDB_TREE_FOLDER, IDB_TREE_PAPER, IDB_TREE_PDF, IDB_TREE_VIDEO, IDB_TREE_FLASH})
        m_imageList.emplace_back(resources::Bitmap(id));
}

void CFileTreeCtrl::ClearTree()
{
    m_rcSel = QRect();
    clear();
    m_arrPaths.clear();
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
    std::vector<std::pair<unsigned long, unsigned long>> visited;
    FillFolder(base + u'/' + info->key, extensions, root, info->itemImage, info->listsFiles, visited);

    if (info->code != CAT_VIDEO) {  // articles, pictures and animations open their first entry
        QTreeWidgetItem* first = root;
        while (first->childCount() > 0)
            first = first->child(0);
        const QString path = GetItemPath(info->code, first);
        switch (info->code) {
        case CAT_ARTICLE: OpenArticle(path); break;
        case CAT_PICTURE: OpenPicture(path); break;
        default: OpenFlash(path); break;
        }
    }
    expandItem(root);

    if (info->code == CAT_VIDEO && !m_arrPaths.isEmpty()) {
        m_strLastVideo = m_arrPaths.back();
        PlayNextVideo();
    }
}

bool CFileTreeCtrl::FillFolder(const QString& folder, const QStringList& extensions, QTreeWidgetItem* parent, int image,
                               bool listFiles, std::vector<std::pair<unsigned long, unsigned long>>& visited)
{
    // A folder reached again through a link would be scanned forever.
    struct stat st {};
    if (::stat(toPath(folder).c_str(), &st) != 0)
        return false;
    const std::pair<unsigned long, unsigned long> id{st.st_dev, st.st_ino};
    if (std::find(visited.begin(), visited.end(), id) != visited.end())
        return false;
    visited.push_back(id);

    bool found = false;
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const QString name = fromPath(entry.path().filename());
        const QString full = folder + u'/' + name;
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            QTreeWidgetItem* item = InsertItem(name, catalogue::IMAGE_FOLDER, parent);
            if (FillFolder(full, extensions, item, image, listFiles, visited))
                found = true;
            else
                std::unique_ptr<QTreeWidgetItem> emptyFolder(item);  // its row leaves the tree with it
            continue;
        }
        for (const QString& ext : extensions) {
            if (!catalogue::MatchesExtension(name, QStringList{ext}))
                continue;
            found = true;
            if (listFiles) {
                m_arrPaths.append(full);
                m_arrItems.push_back(InsertItem(name, image, parent));
            }
        }
    }
    visited.pop_back();
    return found;
}

QString CFileTreeCtrl::GetItemPath(int category, QTreeWidgetItem* item)
{
    if (!item)
        return {};
    if (category == CAT_PAPER) {
        m_strCurPaper = item->data(0, Qt::UserRole).toString();
        if (m_strCurPaper == catalogue::kHomeCaption)
            return platform::files::programFolder() + catalogue::kHomePage;
        return platform::profile::readString(catalogue::kPaperSection, m_strCurPaper, QString(), 1000,
                                             catalogue::kPaperIni);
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
    switch (category) {
    case CAT_PAPER: OpenPaper(path); break;
    case CAT_ARTICLE: OpenArticle(path); break;
    case CAT_VIDEO: OpenVideo(path); break;
    case CAT_PICTURE: OpenPicture(path); break;
    case CAT_FLASH: OpenFlash(path); break;
    default: break;
    }
}

IFileTreeHost* CFileTreeCtrl::Host() const
{
    return dynamic_cast<IFileTreeHost*>(window());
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
        platform::profile::readString(catalogue::kPaperSection, m_strCurPaper, QString(), 1000, catalogue::kPaperIni);
    const QString target = catalogue::OfflinePaperTarget(m_strCurPaper, address, path);
    host->BrowserNavigate2(target);
}

void CFileTreeCtrl::OpenArticle(QString path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    PdfGate& gate = Gate();
    std::uint64_t nTicket = 0;
    bool bStalled = false;
    {
        std::lock_guard guard(gate.lock);
        bStalled = g_bPdfLoading.load();
        if (bStalled && Clock::now() - gate.since < gate.timeout)
            return;
        nTicket = ++gate.nTicket;
        gate.since = Clock::now();
        g_bPdfLoading.store(true);
    }
    if (isFolder(path) || !isExistingFile(path))
        path = host->PdfSrc();
    if (m_pdfLoader.joinable()) {
        if (bStalled)
            m_pdfLoader.detach();  // it may never return; its result is dropped
        else
            m_pdfLoader.join();  // it has cleared its flag: it is done
    }
    m_pdfLoader = std::thread([host, path, nTicket]() {
        host->PdfLoadFile(path);
        PdfGate& done = Gate();
        std::lock_guard guard(done.lock);
        if (done.nTicket != nTicket)
            return;  // replaced after its time-out; the window may be gone
        host->InvalidatePdf();
        g_bPdfLoading.store(false);
    });
}

void CFileTreeCtrl::SetPdfLoadTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(Gate().lock);
    Gate().timeout = timeout;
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
    m_strLastVideo = path;
    return playing;
}

void CFileTreeCtrl::OpenPicture(const QString& path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    if (g_bPictureLoading.load())
        return;
    g_bPictureLoading.store(true);
    if (m_pictureLoader.joinable())
        m_pictureLoader.join();
    m_pictureLoader = std::thread([host, path]() {
        host->ShowPictureFolder(path);
        g_bPictureLoading.store(false);
    });
}

void CFileTreeCtrl::OpenFlash(QString path)
{
    IFileTreeHost* host = Host();
    if (!host)
        return;
    host->RepaintWindow();
    path.remove(0, 1);  // "./Storage/Flash/..." becomes "/Storage/Flash/..."
    const QString movie = host->FlashMovie();
    const qsizetype slash = std::max(movie.lastIndexOf(u'/'), movie.lastIndexOf(u'\\'));
    if (movie.mid(slash + 1) == QStringLiteral("book.swf"))
        host->RecreateFlash();
    host->FlashLoadMovie(0, platform::files::programFolder() + path);
    host->FlashPlay();
}

QString CFileTreeCtrl::NextVideo(QString current)
{
    while (!current.isEmpty() && (current.front() == u'.' || current.front() == u'/' || current.front() == u'\\'))
        current.remove(0, 1);
    if (m_arrPaths.isEmpty())
        return {};
    qsizetype i = 0;
    while (i < m_arrPaths.size() && !m_arrPaths[i].contains(current))
        ++i;
    if (i == m_arrPaths.size())
        return {};
    const qsizetype next = (i == m_arrPaths.size() - 1) ? 0 : i + 1;
    QTreeWidgetItem* item = m_arrItems[static_cast<size_t>(next)];
    if (item->parent())
        expandItem(item->parent());
    m_rcSel = ItemRowRect(item);
    viewport()->update();
    return m_arrPaths[next];
}

void CFileTreeCtrl::PlayNextVideo()
{
    // A file that cannot be played (damaged, vanished, too short) is passed
    // over for the one after it, so an unattended list keeps playing. At
    // most one round: when nothing in the list plays, the view is left in
    // its stopped state and nothing more is tried until the next end or tap.
    QString current = m_strLastVideo;
    for (qsizetype tried = 0; tried < m_arrPaths.size(); ++tried) {
        const QString next = NextVideo(current);
        if (next.isEmpty() || OpenVideo(next))
            break;
        current = next;
    }
    if (IFileTreeHost* host = Host())
        host->RepaintWindow();
}

void CFileTreeCtrl::RepaintIfScrolled()
{
    if (!m_bScrolled)
        return;
    m_bScrolled = false;
    // Redraw the window's skin under the tree, then the tree over it.
    if (parentWidget())
        parentWidget()->update(geometry());
    viewport()->update();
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
