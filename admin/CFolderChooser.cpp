/*
 * Lets a finger or a keyboard pick one folder from a tree of the file system. The path field holds
 * the answer: selecting a row writes its path there, typing changes it directly, and Folder
 * returns it. OnOK closes the dialog only if that text names an existing folder. Because the model
 * reads folders in the background, ShowFolder selects the start folder at once and the
 * directoryLoaded handler repeats the scrolling until that folder has been read.
 */
#include "admin/CFolderChooser.h"

#include "admin/AdminUi.h"
#include "platform/files/UserFolders.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SkinColours.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScroller>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace admin {

namespace {

// A key of the password keypad, in its template's dialog units.
const QRect kKeyUnits(0, 0, 58, 18);

// Raises each row to a given minimum height while keeping a taller natural height, so that rows
// can be hit with a finger.
class TallRows final : public QStyledItemDelegate {
public:
    TallRows(int height, QObject* parent) : QStyledItemDelegate(parent), m_nHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), m_nHeight));
        return size;
    }

private:
    int m_nHeight;
};

}  // namespace

// Removable media come before the home folder, and StartFolder takes the first match, so a
// plugged-in medium is shown first.
QStringList CFolderChooser::DefaultStart()
{
    QStringList candidates = platform::files::RemovableMediaFolders();
    candidates << platform::files::HomeFolder();
    return candidates;
}

// Candidates that are missing or are not folders are passed over; an empty list, or one without a
// usable entry, gives the root.
QString CFolderChooser::StartFolder(const QStringList& candidates)
{
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    return QStringLiteral("/");
}

CFolderChooser::CFolderChooser(QWidget* parent, const QString& title, const QStringList& startCandidates)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);

    // Sized like the keypad: keys of the keypad's size, about half the
    // screen for the tree.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QFont font = admin::TemplateFont();
    // The width rule gives 2.2 at 1920 pixels and 1.1 at 960; on narrow screens the touch scale
    // takes over once it is larger.
    const double scale = std::max(admin::TouchScale(font), avail.width() / 1920.0 * 2.2);
    // Whatever the scale gives, a key is at least 80 x 48 pixels. The row height, the indentation
    // and the window size below all derive from it.
    const QSize key = platform::ui::DialogUnitsToPixels(kKeyUnits, font, scale)
                          .size()
                          .expandedTo(QSize(admin::kMinTouchPx * 2, admin::kMinTouchPx + 8));
    // A key 48 pixels high gives int(18.24) = 18; lower results are raised to 16.
    const int fontPx = std::max(16, int(key.height() * 0.38));
    setStyleSheet(
        admin::StyleSheet(fontPx)
        + QStringLiteral("QTreeView { background: %4; border: 2px solid %1; border-radius: 6px; }"
                         "QTreeView::item:selected { background: %2; color: %3; }")
              .arg(platform::ui::Css(platform::ui::Skin().brass), platform::ui::Css(platform::ui::Skin().teal),
                   platform::ui::Css(platform::ui::Skin().paper), platform::ui::Css(platform::ui::Skin().field)));

    auto* caption = new QLabel(title, this);
    caption->setWordWrap(true);

    m_model = new QFileSystemModel(this);
    // Lists folders only, without the dot entries, so a file can never be selected in the tree.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    // Setting the root path starts the model's reading; the view's root index below decides
    // separately what the tree shows.
    m_model->setRootPath(QStringLiteral("/"));

    m_tree = new QTreeView(this);
    m_tree->setAccessibleName(QStringLiteral("文件夹"));
    m_tree->setModel(m_model);
    m_tree->setRootIndex(m_model->index(QStringLiteral("/")));
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);  // size, type and date say nothing about a folder
    m_tree->setHeaderHidden(true);
    // The column grows with its content, so deeply nested names can be reached by scrolling
    // sideways instead of being cut off.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The view does not take ownership of a delegate, so the tree is also made its parent and
    // deletes it.
    m_tree->setItemDelegate(new TallRows(key.height(), m_tree));
    // The view may measure one row and use its height for all.
    m_tree->setUniformRowHeights(true);
    m_tree->setIndentation(std::max(admin::kMinTouchPx, key.height()));  // the arrow's column
    m_tree->setIconSize(QSize(fontPx * 3 / 2, fontPx * 3 / 2));
    // Scrolling by pixels lets the view follow a finger drag smoothly instead of jumping row by
    // row.
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScroller::grabGesture(m_tree->viewport(), QScroller::LeftMouseButtonGesture);

    m_edtPath = new QLineEdit(this);
    m_edtPath->setAccessibleName(QStringLiteral("文件夹路径"));
    m_edtPath->setMinimumHeight(key.height());

    m_btnOK = new QPushButton(QStringLiteral("确定"), this);
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {m_btnOK, m_btnCancel}) {
        b->setAccessibleName(b->text());
        b->setFixedSize(key);
        // Tapping a button leaves the keyboard focus where it was, in the path field or the tree.
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_btnOK->setDefault(true);
    m_btnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addSpacing(key.width() / 4);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(fontPx / 2);
    layout->setContentsMargins(fontPx, fontPx, fontPx, fontPx);
    layout->addWidget(caption);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_edtPath);
    layout->addLayout(buttons);
    // Half the screen's width or seven keys, whichever is more, and thirteen keys high, each
    // limited to 90 % of the screen. With keys of 150 x 60 on 1920 x 1080 this gives max(960,
    // 1050) = 1050 by 780.
    resize(std::min(avail.width() * 9 / 10, std::max(avail.width() / 2, key.width() * 7)),
           std::min(avail.height() * 9 / 10, key.height() * 13));

    // The selection model belongs to the model set above; setModel would replace it, so this
    // connection has to come after that call.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            m_edtPath->setText(m_model->filePath(current));
    });
    // The model reads folders on its own thread: the start folder's row
    // exists only once its parent has been read, so scroll to it then.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // Once the start folder itself has been read the view stays put; otherwise each folder
        // opened later would scroll it back to the current row.
        if (m_bPlaced)
            return;
        if (m_tree->currentIndex().isValid())
            m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtTop);
        m_bPlaced = path == m_strStart;
    });
    connect(m_edtPath, &QLineEdit::returnPressed, this, &CFolderChooser::OnOK);
    connect(m_btnOK, &QPushButton::clicked, this, &CFolderChooser::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    ShowFolder(StartFolder(startCandidates));
    // Typing goes to the path field from the start.
    m_edtPath->setFocus();
}

CFolderChooser::~CFolderChooser()
{
    // The tree still exists here, because child widgets are deleted only after this body has run.
    QScroller::ungrabGesture(m_tree->viewport());
}

void CFolderChooser::ShowFolder(const QString& path)
{
    // Set before the tree is touched, because the directoryLoaded handler compares each folder it
    // reports with this path.
    m_strStart = path;
    const QModelIndex index = m_model->index(path);
    m_edtPath->setText(path);
    m_edtPath->selectAll();  // a typed path replaces the start folder
    // The path stays in the field even if the model has no row for it; only the tree is left as it
    // was.
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    // Expanding asks the model for the subfolders. The scroll below works with the rows known so
    // far, and the handler in the constructor repeats it when more have arrived.
    m_tree->expand(index);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtTop);
}

// Spaces around a typed path are dropped here, so OnOK checks exactly the string the caller
// receives.
QString CFolderChooser::Folder() const
{
    return m_edtPath->text().trimmed();
}

// An empty field, a file or a missing path leaves the dialog open with the text unchanged, so it
// can be corrected.
void CFolderChooser::OnOK()
{
    // Only a folder of the file system can be confirmed.
    if (!QFileInfo(Folder()).isDir())
        return;
    accept();
}

}  // namespace admin
