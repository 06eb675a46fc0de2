#include "shell/CFolivarDlg.h"

#include "app/CFolivarApp.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/CButtonST.h"
#include "video/CMySliderControl.h"
#include "resources/Skin.h"
#include "resources/resource.h"
#include "viewers/CBrowserEventSink.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/CMediaplayer.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScroller>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>

namespace {

constexpr int kTimerTree = 1;
const QColor kTextIn(0, 178, 0);
const QColor kTextOut(0, 128, 0);

EdgeRect edges(const QRect& r)
{
    return EdgeRect::fromQRect(r);
}

// Hides a viewer by giving it the empty rectangle, as the layout expects.
void collapse(QWidget* w)
{
    if (w)
        w->setGeometry(0, 0, 0, 0);
}

}  // namespace

CFolivarDlg::CFolivarDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Folivar"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hIcon = QIcon(resources::Bitmap(IDR_MAINFRAME));
    CreateTemplateControls();
}

CFolivarDlg::~CFolivarDlg()
{
    OnDestroy();  // the window's own teardown comes before its parts go
    DestroyWall();  // first: the render thread still draws into m_stcWall
    ShutdownVideo();  // the engine's media graph goes after the wall
}

void CFolivarDlg::CreateTemplateControls()
{
    // The controls of the window's template, visible or hidden as there.
    m_tree = new CFileTreeCtrl(this);
    m_browser = new CExplorer(this);
    m_stcViewFrame = new QFrame(this);
    m_stcViewFrame->setFrameShape(QFrame::Box);
    m_stcViewFrame->hide();
    m_pdf = new CPdfreader(this);

    m_stcWall = CreateWallWindow();
    m_stcWall->setObjectName(QStringLiteral("wall"));
    m_stcWall->setAccessibleName(QStringLiteral("图片墙"));
    m_stcWall->setAutoFillBackground(true);
    QPalette black = m_stcWall->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_stcWall->setPalette(black);

    const auto button = [this](int id, const QString& name) {
        auto* b = new CButtonST(this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setAccessibleName(name);
        return b;
    };
    m_btnBack = button(IDC_BACK, QStringLiteral("后退"));
    m_btnForward = button(IDC_FORWARD, QStringLiteral("前进"));
    m_btnFullView = button(IDC_FULLVIEW, QStringLiteral("全屏"));
    m_btnPaper = button(IDC_PAPER, QStringLiteral("报纸"));
    m_btnArticle = button(IDC_ARTICLE, QStringLiteral("文章"));
    m_btnVideo = button(IDC_VIDEO, QStringLiteral("影音"));
    m_btnPicture = button(IDC_PICTURE, QStringLiteral("图片"));
    m_btnAr = button(IDC_AR, QStringLiteral("增强现实"));
    m_btnAdmin = button(IDC_ADMIN, QStringLiteral("管理"));
    m_btnCollage = button(IDC_COLLAGE, QStringLiteral("拼贴"));
    m_btnActualSize = button(IDC_ACTUALSIZE, QStringLiteral("实际大小"));
    m_btnFlash = button(IDC_FLASHCAT, QStringLiteral("动画"));
    m_btnPlay = button(IDC_PLAY, QStringLiteral("播放"));
    m_btnAr->hide();
    m_btnCollage->hide();
    m_btnFlash->hide();
    m_btnPlay->hide();
    m_btnCollage2 = new QPushButton(this);
    m_btnCollage2->setAccessibleName(QStringLiteral("拼贴"));
    m_btnCollage2->hide();

    m_stcVideo = new QWidget(this);
    m_stcVideo->setObjectName(QStringLiteral("video"));
    m_stcVideo->setAccessibleName(QStringLiteral("视频"));
    m_stcVideo->setAutoFillBackground(true);
    m_stcVideo->setPalette(black);
    m_stcVideo->hide();
    CreateVideoControls();

    connect(m_btnPaper, &QAbstractButton::clicked, this, &CFolivarDlg::OnPaper);
    connect(m_btnArticle, &QAbstractButton::clicked, this, &CFolivarDlg::OnArticle);
    connect(m_btnVideo, &QAbstractButton::clicked, this, &CFolivarDlg::OnVideo);
    connect(m_btnPicture, &QAbstractButton::clicked, this, &CFolivarDlg::OnPicture);
    connect(m_btnFlash, &QAbstractButton::clicked, this, &CFolivarDlg::OnFlash);
    connect(m_btnAr, &QAbstractButton::clicked, this, &CFolivarDlg::OnAr);
    connect(m_btnAdmin, &QAbstractButton::clicked, this, &CFolivarDlg::OnOK);
    connect(m_btnCollage, &QAbstractButton::clicked, this, &CFolivarDlg::LaunchCollage);
    connect(m_btnCollage2, &QAbstractButton::clicked, this, &CFolivarDlg::LaunchCollage);
    // Back, forward, zoom and full view act through PreTranslateMessage:
    // they live inside the viewers, where their clicks are not commands.
    // Taps on the tree arrive through the same application-wide filter
    // (installed by OnInitDialog); a second filter on the tree would see
    // every tap twice and open its row twice.
}

bool CFolivarDlg::PreTranslateMessage(QObject* target, QEvent* event)
{
    NoteInput(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true;

    const bool leftPress = type == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool leftRelease = type == QEvent::MouseButtonRelease &&
                             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (leftPress && target == m_btnFullView) {
        ToggleFullView();  // on the press, so the button still shows it pressed
        return false;
    }
    if (leftRelease && target == m_btnFullView && QWidget::mouseGrabber() == m_btnFullView)
        m_btnFullView->releaseMouse();

    if (ForwardWallMouse(target, event))
        return false;

    if (leftRelease) {
        if (target == m_btnBack)
            OnBack();
        else if (target == m_btnForward)
            OnForward();
        else if (target == m_btnActualSize)
            OnActualSize();
    }

    // While the AR program is the category, every touch or key brings its
    // window back to the front. (Input only: other events are many and
    // asking the X server each time would cost more than it brings.)
    if (m_nCategory == CAT_AR) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
        case QEvent::KeyPress:
            KeepArInFront();
            break;
        default:
            break;
        }
    }
    return false;
}

bool CFolivarDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    // A tap on the tree: a left release that did not end a finger scroll.
    if (m_tree && watched == m_tree->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QScroller::State scroll = QScroller::scroller(m_tree->viewport())->state();
        if (mouse->button() == Qt::LeftButton && (scroll == QScroller::Inactive || scroll == QScroller::Pressed)) {
            const QPoint at = mouse->position().toPoint();
            QMetaObject::invokeMethod(this, [this, at] { OnTreeClick(at); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CFolivarDlg::SkinButtons()
{
    const auto skin = [](CButtonST* b, int in, int out) {
        b->SetBitmaps(resources::Bitmap(in), resources::Bitmap(out));
        b->SetAlign(CButtonST::ALIGN_VERT);
        b->SetColorIn(kTextIn);
        b->SetColorOut(kTextOut);
        b->DrawTransparent(true);
    };
    skin(m_btnPaper, IDB_PAPER_HOVER, IDB_PAPER_NORMAL);
    skin(m_btnArticle, IDB_ARTICLE_HOVER, IDB_ARTICLE_NORMAL);
    skin(m_btnVideo, IDB_VIDEO_HOVER, IDB_VIDEO_NORMAL);
    skin(m_btnPicture, IDB_PICTURE_HOVER, IDB_PICTURE_NORMAL);
    skin(m_btnCollage, IDB_COLLAGE_HOVER, IDB_COLLAGE_NORMAL);
    skin(m_btnAdmin, IDB_ADMIN_HOVER, IDB_ADMIN_NORMAL);
    skin(m_btnBack, IDB_BACK_HOVER, IDB_BACK_NORMAL);
    skin(m_btnActualSize, IDB_ACTUALSIZE_HOVER, IDB_ACTUALSIZE_NORMAL);
    skin(m_btnForward, IDB_FORWARD_HOVER, IDB_FORWARD_NORMAL);
    skin(m_btnFlash, IDB_FLASH_HOVER, IDB_FLASH_NORMAL);
    skin(m_btnFullView, IDB_FULLVIEW_HOVER, IDB_FULLVIEW_NORMAL);
    skin(m_btnAr, IDB_AR_HOVER, IDB_AR_NORMAL);
    skin(m_btnPlay, IDB_PLAY_HOVER, IDB_PLAY_NORMAL);
}

bool CFolivarDlg::OnInitDialog()
{
    // The kiosk runs from its own folder: the executable's folder becomes
    // the current directory. Only the executable's own name is cut off, so
    // an install folder that happens to be called "folivar" stays intact.
    const QString exe = platform::files::fromPath(std::filesystem::read_symlink("/proc/self/exe"));
    static const QString kExeName = QStringLiteral("/folivar");
    m_strProgramFolder = exe.endsWith(kExeName) ? exe.left(exe.size() - kExeName.size()) : exe;
    platform::files::setCurrentDirectory(m_strProgramFolder);
    ReadIdleSetting();

    setWindowIcon(m_hIcon);

    // The overlay buttons float over the page.
    m_btnBack->setParent(m_browser);
    m_btnForward->setParent(m_browser);
    m_btnActualSize->setParent(m_browser);
    m_btnBack->show();
    m_btnForward->show();
    m_btnActualSize->show();

    SkinButtons();

    m_mediaPlayer = new CMediaplayer(this);
    m_mediaPlayer->Create(QStringLiteral("Mediaplayer"), true, QRect(0, 0, 10, 10), this, IDC_MEDIAPLAYER);
    m_flash = new CFlash(this);
    m_flash->Create(QStringLiteral("Flashplayer"), true, QRect(0, 0, 10, 10), this, IDC_FLASH);

    m_dlgProgress = new CDlgProgress(this);
    m_dlgProgress->CenterWindow();
    m_browserSink = new CBrowserEventSink(m_browser, m_btnBack, m_btnForward, m_btnActualSize, m_dlgProgress,
                                          [this] { return m_nCategory == CAT_PAPER; }, this);

    m_btnForward->setEnabled(false);
    m_btnBack->setEnabled(false);

    LayoutControls();
    setWindowTitle(QStringLiteral("Folivar"));

    m_tree->InitTree();
    m_nCategory = CAT_PAPER;
    m_tree->LoadPaperList(catalogue::kPaperIni);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());

    m_browser->Navigate(HomePage());
    m_pdf->setShowToolbar(false);
    m_nTimer1 = startTimer(500);
    qApp->installEventFilter(this);

    if (!IsWindows7())
        m_btnCollage->hide();
    InstallGuards();
    m_bGuardPosition = true;
    InitVideo();
    m_nStartVolume = m_sldVolume->GetPos();
    return true;
}

int CFolivarDlg::DoModal()
{
    OnInitDialog();
    PinToScreen();  // before the window manager first sees the window
    showFullScreen();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());  // without a window manager full screen is only a request
    PinToScreen();
    return exec();
}

QString CFolivarDlg::HomePage() const
{
    return m_strProgramFolder + catalogue::kHomePage;
}

bool CFolivarDlg::IsWindows7()
{
    return false;
}

void CFolivarDlg::LayoutControls()
{
    if (!m_stcViewFrame)
        return;
    const EdgeRect client = edges(rect());
    const MainLayout layout = ComputeLayout(client, m_bFullView, IsWindows7());

    m_tree->setGeometry(layout.tree.toQRect());
    m_rcView = layout.view.toQRect();
    if (!m_bFullView) {
        m_stcViewFrame->setGeometry(layout.viewFrame.toQRect());
        m_rcWall = layout.wall.toQRect();
    }
    m_stcWall->setGeometry(layout.wall.toQRect());

    switch (m_nCategory) {
    case CAT_PAPER: ShowViewer(VIEW_BROWSER); break;
    case CAT_ARTICLE: ShowViewer(VIEW_PDF); break;
    case CAT_VIDEO: ShowViewer(VIEW_VIDEO); break;
    case CAT_PICTURE: ShowViewer(VIEW_WALL); break;
    case CAT_FLASH: ShowViewer(VIEW_FLASH); break;
    case CAT_AR: ShowViewer(VIEW_AR); break;
    default: break;
    }

    for (const ButtonSlot& slot : layout.buttons) {
        if (QWidget* b = ControlById(slot.id))
            b->setGeometry(slot.rect.toQRect());
    }
}

QWidget* CFolivarDlg::ControlById(int id) const
{
    switch (id) {
    case IDC_ADMIN: return m_btnAdmin;
    case IDC_PAPER: return m_btnPaper;
    case IDC_ARTICLE: return m_btnArticle;
    case IDC_VIDEO: return m_btnVideo;
    case IDC_PICTURE: return m_btnPicture;
    case IDC_FLASHCAT: return m_btnFlash;
    case IDC_AR: return m_btnAr;
    case IDC_COLLAGE: return m_btnCollage;
    default: return nullptr;
    }
}

void CFolivarDlg::PlaceOverlay(QWidget* button, QWidget* viewer, const EdgeRect& slot)
{
    if (button->parentWidget() != viewer) {
        const bool visible = !button->isHidden();
        button->setParent(viewer);
        button->setVisible(visible);
    }
    // The slot is in window coordinates, which are screen coordinates for a
    // window at the screen origin; a viewer's children need its own.
    const QPoint origin = viewer == this ? QPoint(0, 0) : viewer->mapTo(this, QPoint(0, 0));
    button->setGeometry(slot.toQRect().translated(-origin));
    button->raise();
}

void CFolivarDlg::ShowViewer(ViewerMode mode)
{
    if (mode != VIEW_VIDEO)
        StopVideo();
    collapse(m_browser);
    collapse(m_pdf);
    collapse(m_mediaPlayer);
    if (m_flash)
        m_flash->hide();
    collapse(m_stcWall);
    m_stcWall->hide();
    HideArWindow();
    // The page-load window belongs to the browser: over another viewer it
    // would only hide what the visitor chose.
    if (mode != VIEW_BROWSER && m_dlgProgress)
        m_dlgProgress->hide();

    const EdgeRect view = edges(m_rcView);
    const EdgeRect n = OverlaySlot(view);

    switch (mode) {
    case VIEW_BROWSER: {
        m_browser->setGeometry(m_rcView);
        m_btnForward->setVisible(m_btnForward->isEnabled());
        m_btnBack->setVisible(m_btnBack->isEnabled());
        const EdgeRect f{n.left - 10 - 60, n.top, n.left - 10, n.bottom};
        const EdgeRect k{f.left - 1 - 60, n.top, f.left - 1, n.bottom};
        PlaceOverlay(m_btnFullView, m_browser, n);
        PlaceOverlay(m_btnBack, m_browser, k);
        PlaceOverlay(m_btnForward, m_browser, f);
        // The zoom button sits 20 pixels in from the viewer's left edge.
        const QPoint origin = m_browser->mapTo(this, QPoint(0, 0));
        m_btnActualSize->show();
        PlaceOverlay(m_btnActualSize, m_browser, EdgeRect{origin.x() + 20, n.top, origin.x() + 80, n.bottom});
        break;
    }
    case VIEW_PDF: {
        m_pdf->setGeometry(m_rcView);
        m_btnForward->hide();
        m_btnBack->hide();
        PlaceOverlay(m_btnFullView, m_pdf, n);
        const QPoint origin = m_pdf->mapTo(this, QPoint(0, 0));
        m_btnActualSize->show();
        PlaceOverlay(m_btnActualSize, m_pdf, EdgeRect{origin.x() + 20, n.top, origin.x() + 80, n.bottom});
        break;
    }
    case VIEW_WALL:
        m_stcWall->setGeometry(QRect(m_rcView.topLeft(), QSize(m_rcView.width(), m_rcView.height() - 80)));
        m_stcWall->show();
        m_btnForward->hide();
        m_btnBack->hide();
        PlaceOverlay(m_btnFullView, this, n);
        m_btnActualSize->hide();
        break;
    case VIEW_FLASH:
        if (m_flash) {
            m_flash->setGeometry(m_rcView);
            m_flash->show();
        }
        m_btnForward->hide();
        m_btnBack->hide();
        PlaceOverlay(m_btnFullView, this, n);
        m_btnActualSize->hide();
        break;
    case VIEW_VIDEO:
        m_btnForward->hide();
        m_btnBack->hide();
        m_btnActualSize->hide();
        ArrangeVideo();
        break;
    case VIEW_AR:
        ShowArViewer();
        m_btnActualSize->hide();
        break;
    }
}

void CFolivarDlg::ClearTreeForCommand()
{
    m_tree->clear();
    m_tree->viewport()->update();
    update(m_tree->geometry());
}

void CFolivarDlg::OnPaper()
{
    ClearTreeForCommand();
    m_nCategory = CAT_PAPER;
    ShowViewer(VIEW_BROWSER);
    m_tree->LoadPaperList(catalogue::StorageRoot() + QStringLiteral("/Paper/paper.ini"));
    m_mediaPlayer->close();
    m_browser->Navigate(HomePage());
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnArticle()
{
    ClearTreeForCommand();
    m_nCategory = CAT_ARTICLE;
    ShowViewer(VIEW_PDF);
    m_tree->FillCategory(catalogue::kArticle, catalogue::categoryInfo(CAT_ARTICLE)->extensions);
    m_mediaPlayer->close();
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnVideo()
{
    ClearTreeForCommand();
    m_nCategory = CAT_VIDEO;
    ShowViewer(VIEW_VIDEO);
    m_tree->FillCategory(catalogue::kVideo, catalogue::categoryInfo(CAT_VIDEO)->extensions);
    m_browser->Stop();
    m_mediaPlayer->close();
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnPicture()
{
    ClearTreeForCommand();
    m_nCategory = CAT_PICTURE;
    ShowViewer(VIEW_WALL);
    if (!m_pDevice)
        CreateWall();
    m_tree->FillCategory(catalogue::kPicture, catalogue::categoryInfo(CAT_PICTURE)->extensions);
    m_browser->Navigate(HomePage());
    m_mediaPlayer->close();
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnFlash()
{
    m_mediaPlayer->close();
    ClearTreeForCommand();
    m_nCategory = CAT_FLASH;
    ShowViewer(VIEW_FLASH);
    m_tree->FillCategory(catalogue::kFlash, catalogue::categoryInfo(CAT_FLASH)->extensions);
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnAr()
{
    ClearTreeForCommand();
    m_nCategory = CAT_AR;
    ShowViewer(VIEW_AR);
    m_tree->m_rcSel = QRect();
}

void CFolivarDlg::OnRefreshCategory()
{
    switch (m_nCategory) {
    case CAT_PAPER: OnPaper(); break;
    case CAT_ARTICLE: OnArticle(); break;
    case CAT_VIDEO: OnVideo(); break;
    case CAT_PICTURE: OnPicture(); break;
    case CAT_FLASH: OnFlash(); break;
    default: break;
    }
}

void CFolivarDlg::OnTreeClick(const QPoint& viewportPoint)
{
    if (QTreeWidgetItem* item = m_tree->ItemAtRow(viewportPoint)) {
        // A tap on a folder's arrow column is a tap on its row too.
        if (m_tree->currentItem() != item)
            m_tree->setCurrentItem(item);
        const QString path = m_tree->GetItemPath(m_nCategory, item);
        m_tree->OpenItem(m_nCategory, path);
        m_tree->ToggleFolder(item);
        if (m_stcVideo->isVisible())
            update();
    }
    update();
}

void CFolivarDlg::OnBack()
{
    m_browser->GoBack();
}

void CFolivarDlg::OnForward()
{
    m_browser->GoForward();
}

void CFolivarDlg::OnActualSize()
{
    if (m_nCategory == CAT_PAPER)
        m_browser->ExecWB(CExplorer::OLECMDID_OPTICAL_ZOOM, 0, QVariant(100));
    else if (m_nCategory == CAT_ARTICLE)
        m_pdf->setZoom(100.0f);
}

void CFolivarDlg::ToggleFullView()
{
    QWidget* hideable[] = {m_tree, m_btnPaper, m_btnArticle, m_btnVideo, m_btnAr, m_btnPicture, m_btnAdmin};
    if (!m_bFullView) {
        m_bFullView = true;
        for (QWidget* w : hideable)
            w->hide();
        m_stcViewFrame->hide();
        m_btnFullView->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_ON_HOVER), resources::Bitmap(IDB_FULLVIEW_ON_NORMAL));
        m_btnFullView->setAccessibleName(QStringLiteral("退出全屏"));
        m_stcViewFrame->setGeometry(rect());
        m_rcView = rect();
        update();  // the hidden controls leave holes in the skin otherwise
    } else {
        RestoreNormalView();
    }
    LayoutControls();
}

void CFolivarDlg::RestoreNormalView()
{
    m_bFullView = false;
    PlaceOverlay(m_btnFullView, this, edges(m_btnFullView->geometry()));
    for (QWidget* w : {static_cast<QWidget*>(m_tree), static_cast<QWidget*>(m_btnPaper),
                       static_cast<QWidget*>(m_btnArticle), static_cast<QWidget*>(m_btnVideo),
                       static_cast<QWidget*>(m_btnPicture), static_cast<QWidget*>(m_btnAdmin)})
        w->show();
    m_btnFullView->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_HOVER), resources::Bitmap(IDB_FULLVIEW_NORMAL));
    m_btnFullView->setAccessibleName(QStringLiteral("全屏"));
    m_btnFullView->show();
    m_rcView = m_rcWall;
    update();
}

void CFolivarDlg::RefreshBrowser()
{
    if (m_nCategory != CAT_PAPER)
        return;
    collapse(m_browser);
    m_browser->setGeometry(m_rcView);
}

// ---- IFileTreeHost ----

void CFolivarDlg::RepaintWindow()
{
    update();
}

bool CFolivarDlg::IsOnline() const
{
    const CFolivarApp* app = CFolivarApp::Current();
    return app && app->m_bOnline != 0;
}

void CFolivarDlg::BrowserNavigate(const QString& url)
{
    m_browser->Navigate(url);
}

void CFolivarDlg::BrowserNavigate2(const QString& url)
{
    m_browser->Navigate2(QVariant(url));
}

QString CFolivarDlg::PdfSrc() const
{
    return m_pdf->src();
}

void CFolivarDlg::PdfLoadFile(const QString& file)
{
    m_pdf->LoadFile(file);
}

void CFolivarDlg::InvalidatePdf()
{
    QMetaObject::invokeMethod(m_pdf, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QString CFolivarDlg::FlashMovie() const
{
    return m_flash ? m_flash->Movie() : QString();
}

void CFolivarDlg::RecreateFlash()
{
    m_flash->DestroyWindow();
    m_flash->Create(QStringLiteral("Flashplayer"), true, m_rcView, this, IDC_FLASH);
}

void CFolivarDlg::FlashLoadMovie(int layer, const QString& url)
{
    if (m_flash)
        m_flash->LoadMovie(layer, url);
}

void CFolivarDlg::FlashPlay()
{
    if (m_flash)
        m_flash->Play();
}

// ---- events ----

void CFolivarDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_stcVideo->isVisible())
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(m_stcVideo->geometry())));

    if (m_bmpBackground.size() != size()) {
        m_bmpBackground = resources::Bitmap(IDB_BACKGROUND)
                              .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    p.drawPixmap(0, 0, m_bmpBackground);

    // Title and footer lines: the texts are blank in this kiosk; the skin
    // carries the room's name.
    QFont title(QStringLiteral("Noto Serif CJK SC"));
    title.setPointSize(40);
    p.setFont(title);
    p.setPen(QColor(94, 14, 18));
    p.drawText(QRect(QPoint(m_rcView.left(), 20), QPoint(m_rcView.right(), 79)), Qt::AlignCenter, QStringLiteral(" "));
    QFont footer(QStringLiteral("Noto Sans CJK SC"));
    footer.setPointSize(12);
    p.setFont(footer);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(m_rcView.left(), height() - 50), QPoint(m_rcView.right(), height() - 31)),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral(" "));

    if (m_nCategory == CAT_PICTURE) {
        const EdgeRect v = edges(m_rcView);
        p.setClipping(false);
        p.fillRect(EdgeRect{v.left, v.bottom - 85, v.right, v.bottom}.toQRect(), Qt::black);
    }
    // The tree is transparent: Qt draws it over this painting by itself, so
    // asking it to repaint here would only start the next window repaint.
}

void CFolivarDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CFolivarDlg::timerEvent(QTimerEvent* event)
{
    if (m_nTimer2 && event->timerId() == m_nTimer2)
        OnVideoTimer();
    if (event->timerId() == m_nTimer1 || (m_nTimer2 && event->timerId() == m_nTimer2))
        m_tree->RepaintIfScrolled();
    if (event->timerId() == m_nTimer1) {
        KeepInPlace();  // a move the window was not told about is undone too
        KeepOnScreen();
        CheckIdle();
    }
    QDialog::timerEvent(event);
}

bool CFolivarDlg::event(QEvent* event)
{
    if (event->type() == QEvent::Type(WM_REFRESHCATEGORY)) {
        OnRefreshCategory();
        return true;
    }
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::WindowStateChange) {
        // A window manager action may have just hidden or unfocused the
        // window: look shortly, once it has settled, not only at the next tick.
        QTimer::singleShot(150, this, &CFolivarDlg::KeepOnScreen);
    }
    return QDialog::event(event);
}
