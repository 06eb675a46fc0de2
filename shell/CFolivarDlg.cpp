#include "shell/CFolivarDlg.h"

#include "reading/ReadingDatabase.h"
#include "reading/ReadingRecorder.h"
#include "shell/CAccessButton.h"
#include "shell/CAccessPanel.h"
#include "shell/CClosedHours.h"

#include "library/CFileTreeCtrl.h"
#include "library/KioskSettings.h"
#include "library/LoaderState.h"
#include "platform/files/Paths.h"
#include "platform/log/Log.h"
#include "platform/ui/CButtonST.h"
#include "platform/ui/SkinColours.h"
#include "platform/x11/XEventDecode.h"
#include "video/CMySliderControl.h"
#include "video/CVideoView.h"
#include "wall/CWallHost.h"
#include "resources/Skin.h"
#include "resources/resource.h"
#include "speech/CSpeaker.h"
#include "viewers/CBrowserEventSink.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/CMediaplayer.h"
#include "viewers/CPdfreader.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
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
#include <QTouchEvent>
#include <QTreeWidget>

namespace shell {

namespace {

// With FOLIVAR_TAP_TRACE set, each category command logs how long its steps
// took, and when the window next painted after it.
class CTapTrace final {
public:
    explicit CTapTrace(int code) : m_nCode(code)
    {
        if (Enabled()) {
            m_timer.start();
            m_nStartedAt = QDateTime::currentMSecsSinceEpoch();
        }
    }
    ~CTapTrace()
    {
        if (!m_timer.isValid())
            return;
        const QString line = QStringLiteral("tap trace: category %1 at %2 (ms since the epoch):%3")
                                 .arg(m_nCode)
                                 .arg(m_nStartedAt)
                                 .arg(m_steps.join(QString()));
        const qint64 start = m_timer.nsecsElapsed();
        QElapsedTimer since = m_timer;
        qCInfo(lcTree).noquote() << line;
        // The next paint of the window shows the result.
        QTimer::singleShot(0, [since, start] {
            qCInfo(lcTree).noquote() << QStringLiteral("tap trace: event loop again after %1 ms (command %2 ms)")
                                            .arg(since.nsecsElapsed() / 1e6, 0, 'f', 1)
                                            .arg(start / 1e6, 0, 'f', 1);
        });
    }
    CTapTrace(const CTapTrace&) = delete;
    CTapTrace& operator=(const CTapTrace&) = delete;
    void Step(const char* name)
    {
        if (m_timer.isValid())
            m_steps << QStringLiteral(" %1 %2").arg(QLatin1String(name)).arg(m_timer.nsecsElapsed() / 1e6, 0, 'f', 1);
    }

    // Logs when the window's picture reached the X server.
    static void Pushed()
    {
        if (Enabled())
            qCInfo(lcTree).noquote() << QStringLiteral("tap trace: window on the screen at %1 (ms since the epoch)")
                                            .arg(QDateTime::currentMSecsSinceEpoch());
    }

private:
    static bool Enabled()
    {
        static const bool on = qEnvironmentVariableIsSet("FOLIVAR_TAP_TRACE");
        return on;
    }
    int m_nCode;
    qint64 m_nStartedAt = 0;
    QElapsedTimer m_timer;
    QStringList m_steps;
};

constexpr int kTimerTree = 1;

EdgeRect edges(const QRect& r)
{
    return EdgeRect::fromQRect(r);
}

// The viewer that shows a category.
ViewerMode ViewerFor(int category)
{
    switch (category) {
    case CAT_ARTICLE: return VIEW_PDF;
    case CAT_VIDEO: return VIEW_VIDEO;
    case CAT_PICTURE: return VIEW_WALL;
    case CAT_FLASH: return VIEW_FLASH;
    case CAT_AR: return VIEW_AR;
    default: return VIEW_BROWSER;
    }
}

// Hides a viewer by giving it the empty rectangle, as the layout expects.
void collapse(QWidget* w)
{
    if (w)
        w->setGeometry(0, 0, 0, 0);
}

}  // namespace

CFolivarDlg::CFolivarDlg(QWidget* parent, library::CKioskSettings* settings) : QDialog(parent), m_pSettings(settings)
{
    setObjectName(QStringLiteral("Folivar"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hIcon = QIcon(resources::Bitmap(IDR_MAINFRAME));
    CreateTemplateControls();
    CreateAccessControls();
}

CFolivarDlg::~CFolivarDlg()
{
    OnDestroy();  // the window's own teardown comes before its parts go
    // First the wall: its render thread still draws into this window. A
    // picture loader may still be on its way out of the wall.
    m_wall->Stop();
    if (!library::WaitForLoaders(std::chrono::seconds(10)))
        qWarning("a content loader did not end within 10 s");
    m_wall.reset();
    m_video->Shutdown();  // the engine's media graph goes after the wall
}

void CFolivarDlg::CreateTemplateControls()
{
    // The controls of the window's template, visible or hidden as there.
    m_tree = new library::CFileTreeCtrl(this);
    m_tree->SetHost(this);
    // The pages may show the files of the one content tree, and no others.
    viewers::SetStorageFolder(catalogue::StorageRoot());
    m_browser = new viewers::CExplorer(this);
    m_browser->SetBaseFolder(catalogue::ContentRoot());
    m_stcViewFrame = new QFrame(this);
    m_stcViewFrame->setFrameShape(QFrame::Box);
    m_stcViewFrame->hide();
    m_pdf = new viewers::CPdfreader(this);

    m_wall = std::make_unique<era::wall::CWallHost>(this);

    for (const ButtonSpec& spec : MainButtons()) {
        auto* b = new platform::ui::CButtonST(this);
        b->setObjectName(QStringLiteral("button%1").arg(spec.id));
        b->setAccessibleName(QString::fromUtf8(spec.name));
        if (!spec.shown)
            b->hide();
        m_mapButtons[spec.id] = b;
    }
    m_btnCollage2 = new QPushButton(this);
    m_btnCollage2->setAccessibleName(QStringLiteral("拼贴"));
    m_btnCollage2->hide();

    m_video = std::make_unique<video::CVideoView>(this, Button(IDC_PLAY));

    const std::pair<int, void (CFolivarDlg::*)()> commands[] = {
        {IDC_PAPER, &CFolivarDlg::OnPaper},    {IDC_ARTICLE, &CFolivarDlg::OnArticle},
        {IDC_VIDEO, &CFolivarDlg::OnVideo},    {IDC_PICTURE, &CFolivarDlg::OnPicture},
        {IDC_FLASHCAT, &CFolivarDlg::OnFlash}, {IDC_AR, &CFolivarDlg::OnAr},
        {IDC_ADMIN, &CFolivarDlg::OnOK},       {IDC_COLLAGE, &CFolivarDlg::LaunchCollage},
    };
    for (const auto& [id, command] : commands)
        connect(Button(id), &QAbstractButton::clicked, this, command);
    connect(m_btnCollage2, &QAbstractButton::clicked, this, &CFolivarDlg::LaunchCollage);
    // Back, forward, zoom and full view act through PreTranslateMessage:
    // they live inside the viewers, where their clicks are not commands.
    // Taps on the tree arrive through the same application-wide filter
    // (installed by OnInitDialog); a second filter on the tree would see
    // every tap twice and open its row twice.
}

bool CFolivarDlg::PreTranslateMessage(QObject* target, QEvent* event)
{
    if (AnswerIdleWarning(event))
        return true;
    NoteInput(event);
    if (NotePinch(target, event))
        return true;
    if (ExploreByTouch(target, event))
        return true;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true;

    const bool leftPress =
        type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    const bool leftRelease =
        type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (leftPress && target == Button(IDC_FULLVIEW)) {
        ToggleFullView();  // on the press, so the button still shows it pressed
        return false;
    }
    if (leftRelease && target == Button(IDC_FULLVIEW) && QWidget::mouseGrabber() == Button(IDC_FULLVIEW))
        Button(IDC_FULLVIEW)->releaseMouse();

    if (ForwardWallMouse(target, event))
        return false;

    if (leftRelease) {
        if (target == Button(IDC_BACK))
            OnBack();
        else if (target == Button(IDC_FORWARD))
            OnForward();
        else if (target == Button(IDC_ACTUALSIZE))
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
        case QEvent::KeyPress: KeepArInFront(); break;
        default: break;
        }
    }
    return false;
}

bool CFolivarDlg::NotePinch(QObject* target, const QEvent* event)
{
    // The band takes a finger as the mouse Qt makes of it: the first finger
    // of a pinch would end as a click on the button it rested on. The window
    // sees each touch with all its fingers.
    const QEvent::Type type = event->type();
    if (target->isWindowType()) {
        if (type == QEvent::TouchBegin)
            m_bPinch = false;
        if ((type == QEvent::TouchBegin || type == QEvent::TouchUpdate)
            && static_cast<const QTouchEvent*>(event)->points().size() >= 2)
            m_bPinch = true;
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (static_cast<const QMouseEvent*>(event)->pointingDevice()->type() == QInputDevice::DeviceType::Mouse) {
        if (type == QEvent::MouseButtonPress)
            m_bPinch = false;  // a real mouse, after the fingers left
        return false;
    }
    auto* button = qobject_cast<QAbstractButton*>(target);
    if (!m_bPinch || button == nullptr || type == QEvent::MouseButtonPress)
        return false;
    // Released while not down, the button does not click; a move over it
    // would press it down again.
    button->setDown(false);
    return type == QEvent::MouseMove;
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
            QMetaObject::invokeMethod(
                this, [this, at] { OnTreeClick(at); }, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CFolivarDlg::SkinButtons()
{
    for (const ButtonSpec& spec : MainButtons()) {
        platform::ui::CButtonST* b = Button(spec.id);
        b->SetBitmaps(resources::Bitmap(spec.bmpHover), resources::Bitmap(spec.bmpNormal));
        b->SetAlign(platform::ui::CButtonST::ALIGN_VERT);
        b->SetColorIn(platform::ui::Skin().buttonTextIn);
        b->SetColorOut(platform::ui::Skin().buttonTextOut);
        b->DrawTransparent(true);
    }
}

bool CFolivarDlg::OnInitDialog()
{
    ReadIdleSetting();

    setWindowIcon(m_hIcon);

    // The overlay buttons float over the page.
    Button(IDC_BACK)->setParent(m_browser);
    Button(IDC_FORWARD)->setParent(m_browser);
    Button(IDC_ACTUALSIZE)->setParent(m_browser);
    Button(IDC_BACK)->show();
    Button(IDC_FORWARD)->show();
    Button(IDC_ACTUALSIZE)->show();

    SkinButtons();

    m_mediaPlayer = new viewers::CMediaplayer(this);
    m_mediaPlayer->Create(QStringLiteral("Mediaplayer"), true, QRect(0, 0, 10, 10), this, IDC_MEDIAPLAYER);
    m_flash = new viewers::CFlash(this);
    m_flash->SetBaseFolder(catalogue::ContentRoot());
    m_flash->Create(QStringLiteral("Flashplayer"), true, QRect(0, 0, 10, 10), this, IDC_FLASH);

    m_dlgProgress = new viewers::CDlgProgress(this);
    m_dlgProgress->CenterWindow();
    m_browserSink = new viewers::CBrowserEventSink(
        m_browser, Button(IDC_BACK), Button(IDC_FORWARD), Button(IDC_ACTUALSIZE), m_dlgProgress,
        [this] { return m_nCategory == CAT_PAPER; }, this);

    Button(IDC_FORWARD)->setEnabled(false);
    Button(IDC_BACK)->setEnabled(false);

    LayoutControls();
    setWindowTitle(QStringLiteral("Folivar"));

    m_tree->InitTree();
    m_nCategory = CAT_PAPER;
    m_tree->LoadPaperList(catalogue::PaperIni());

    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());

    m_browser->Navigate(HomePage());
    m_pdf->setShowToolbar(false);
    m_nTimer1 = startTimer(500);
    qApp->installEventFilter(this);

    if (!IsWindows7())
        Button(IDC_COLLAGE)->hide();
    InstallGuards();
    m_bGuardPosition = true;
    m_video->Init([this] { LeaveVideoFullScreen(); }, [this] { OnPlayComplete(); },
                  [this] { m_tree->RepaintIfScrolled(); });
    m_video->RecordVideoPath(reading::KioskStateFolder(catalogue::ContentRoot()));
    m_nStartVolume = m_video->Volume()->GetPos();
    StartReadingStatistics();
    m_closedHours = new CClosedHours(*this);
    m_closedHours->Start();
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
    return catalogue::HomePage();
}

bool CFolivarDlg::IsWindows7()
{
    return false;
}

void CFolivarDlg::LayoutControls()
{
    if (!m_stcViewFrame || !m_video)
        return;  // still being built
    const EdgeRect client = edges(rect());
    const MainLayout layout = ComputeLayout(client, m_bFullView, IsWindows7());

    m_tree->setGeometry(layout.tree.toQRect());
    m_rcView = layout.view.toQRect();
    if (!m_bFullView) {
        m_stcViewFrame->setGeometry(layout.viewFrame.toQRect());
        m_rcWall = layout.wall.toQRect();
    }
    WallSurface()->setGeometry(layout.wall.toQRect());

    if (m_nCategory == CAT_AR || catalogue::categoryInfo(m_nCategory))
        ShowViewer(ViewerFor(m_nCategory));

    for (const ButtonSlot& slot : layout.buttons) {
        if (QWidget* b = Button(slot.id))
            b->setGeometry(slot.rect.toQRect());
    }
    PlaceAccessControls(layout);
}

platform::ui::CButtonST* CFolivarDlg::Button(int id) const
{
    const auto it = m_mapButtons.find(id);
    return it == m_mapButtons.end() ? nullptr : it->second;
}

QWidget* CFolivarDlg::WallSurface() const
{
    return m_wall->Surface();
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
    collapse(WallSurface());
    WallSurface()->hide();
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
        Button(IDC_FORWARD)->setVisible(Button(IDC_FORWARD)->isEnabled());
        Button(IDC_BACK)->setVisible(Button(IDC_BACK)->isEnabled());
        const EdgeRect f{n.left - 10 - 60, n.top, n.left - 10, n.bottom};
        const EdgeRect k{f.left - 1 - 60, n.top, f.left - 1, n.bottom};
        PlaceOverlay(Button(IDC_FULLVIEW), m_browser, n);
        PlaceOverlay(Button(IDC_BACK), m_browser, k);
        PlaceOverlay(Button(IDC_FORWARD), m_browser, f);
        // The zoom button sits 20 pixels in from the viewer's left edge.
        const QPoint origin = m_browser->mapTo(this, QPoint(0, 0));
        Button(IDC_ACTUALSIZE)->show();
        PlaceOverlay(Button(IDC_ACTUALSIZE), m_browser, EdgeRect{origin.x() + 20, n.top, origin.x() + 80, n.bottom});
        break;
    }
    case VIEW_PDF: {
        m_pdf->setGeometry(m_rcView);
        Button(IDC_FORWARD)->hide();
        Button(IDC_BACK)->hide();
        PlaceOverlay(Button(IDC_FULLVIEW), m_pdf, n);
        const QPoint origin = m_pdf->mapTo(this, QPoint(0, 0));
        Button(IDC_ACTUALSIZE)->show();
        PlaceOverlay(Button(IDC_ACTUALSIZE), m_pdf, EdgeRect{origin.x() + 20, n.top, origin.x() + 80, n.bottom});
        break;
    }
    case VIEW_WALL:
        WallSurface()->setGeometry(QRect(m_rcView.topLeft(), QSize(m_rcView.width(), m_rcView.height() - 80)));
        WallSurface()->show();
        Button(IDC_FORWARD)->hide();
        Button(IDC_BACK)->hide();
        PlaceOverlay(Button(IDC_FULLVIEW), this, n);
        Button(IDC_ACTUALSIZE)->hide();
        break;
    case VIEW_FLASH:
        if (m_flash) {
            m_flash->setGeometry(m_rcView);
            m_flash->show();
        }
        Button(IDC_FORWARD)->hide();
        Button(IDC_BACK)->hide();
        PlaceOverlay(Button(IDC_FULLVIEW), this, n);
        Button(IDC_ACTUALSIZE)->hide();
        break;
    case VIEW_VIDEO:
        Button(IDC_FORWARD)->hide();
        Button(IDC_BACK)->hide();
        Button(IDC_ACTUALSIZE)->hide();
        ArrangeVideo();
        break;
    case VIEW_AR:
        ShowArViewer();
        Button(IDC_ACTUALSIZE)->hide();
        break;
    }
    PlaceLargeOverlays(mode);
}

void CFolivarDlg::ClearTreeForCommand()
{
    m_tree->clear();
    m_tree->viewport()->update();
    update(m_tree->geometry());
}

void CFolivarDlg::ShowCategory(int code)
{
    const catalogue::CategoryInfo* info = catalogue::categoryInfo(code);
    if (!info && code != CAT_AR)
        return;
    CTapTrace trace(code);
    m_speaker->Stop();  // what was said belongs to the category left
    if (code == CAT_FLASH)
        m_mediaPlayer->close();
    if (m_reading)
        m_reading->Close();
    ClearTreeForCommand();
    trace.Step("clear");
    // The tap's first answer: the old rows go at once. The viewers' own
    // windows (the wall's, the film's) are on the screen the moment they
    // are shown, and the tree must not trail them.
    PushToScreen(m_tree->geometry());
    const bool makeWall = code == CAT_PICTURE && !m_wall->Device();
    m_nCategory = code;
    ShowViewer(ViewerFor(code));
    trace.Step("viewer");
    if (makeWall) {
        RepaintWindow();  // making the wall takes a few tenths of a second
        CreateWall();  // once: the wall then stays for the whole run
    }
    trace.Step("wall");
    if (code == CAT_PAPER)
        m_tree->LoadPaperList(catalogue::PaperIni());
    else if (info)
        m_tree->FillCategory(info->key, info->extensions);
    trace.Step("fill");
    // Each category's own step, in its place.
    switch (code) {
    case CAT_PAPER:
        m_mediaPlayer->close();
        m_browser->Navigate(HomePage());
        break;
    case CAT_ARTICLE: m_mediaPlayer->close(); break;
    case CAT_VIDEO:
        m_browser->Stop();
        m_mediaPlayer->close();
        break;
    case CAT_PICTURE:
        m_browser->Navigate(HomePage());
        m_mediaPlayer->close();
        break;
    default: break;
    }
    trace.Step("step");
    m_tree->ClearSelectionFrame();
}

void CFolivarDlg::OnRefreshCategory()
{
    if (m_nCategory != CAT_AR)
        ShowCategory(m_nCategory);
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
        AnnounceOpened(item);
        if (m_video->Host()->isVisible())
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
        m_browser->ExecWB(viewers::CExplorer::OLECMDID_OPTICAL_ZOOM, 0, QVariant(100));
    else if (m_nCategory == CAT_ARTICLE) {
        m_pdf->setZoom(100.0f);
        KeepPdfWide(false);
    }
}

void CFolivarDlg::ToggleFullView()
{
    QWidget* hideable[] = {m_tree,         Button(IDC_PAPER),   Button(IDC_ARTICLE), Button(IDC_VIDEO),
                           Button(IDC_AR), Button(IDC_PICTURE), Button(IDC_ADMIN)};
    if (!m_bFullView) {
        m_bFullView = true;
        for (QWidget* w : hideable)
            w->hide();
        m_stcViewFrame->hide();
        Button(IDC_FULLVIEW)
            ->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_ON_HOVER), resources::Bitmap(IDB_FULLVIEW_ON_NORMAL));
        Button(IDC_FULLVIEW)->setAccessibleName(QStringLiteral("退出全屏"));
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
    PlaceOverlay(Button(IDC_FULLVIEW), this, edges(Button(IDC_FULLVIEW)->geometry()));
    for (QWidget* w : {static_cast<QWidget*>(m_tree), static_cast<QWidget*>(Button(IDC_PAPER)),
                       static_cast<QWidget*>(Button(IDC_ARTICLE)), static_cast<QWidget*>(Button(IDC_VIDEO)),
                       static_cast<QWidget*>(Button(IDC_PICTURE)), static_cast<QWidget*>(Button(IDC_ADMIN))})
        w->show();
    Button(IDC_FULLVIEW)->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_HOVER), resources::Bitmap(IDB_FULLVIEW_NORMAL));
    Button(IDC_FULLVIEW)->setAccessibleName(QStringLiteral("全屏"));
    Button(IDC_FULLVIEW)->show();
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
    PushToScreen(rect());
}

void CFolivarDlg::PushToScreen(const QRect& area)
{
    // Now, not at the next turn of the event loop: the caller is about to
    // block on a first load, and the tap's answer (the pressed button, the
    // tree's new rows) must be on the screen before it. Painting only fills
    // the connection's buffer; the wait for the server's answer makes sure
    // the picture is on the screen while the load runs.
    repaint(area);
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    platform::x11::Sync(x11 ? x11->connection() : nullptr);
    CTapTrace::Pushed();
}

bool CFolivarDlg::IsOnline() const
{
    return m_pSettings && m_pSettings->IsOnline();
}

void CFolivarDlg::BrowserNavigate(const QString& url)
{
    m_browser->Navigate(url);
}

void CFolivarDlg::BrowserNavigate2(const QString& url)
{
    m_browser->Navigate2(QVariant(url));
    NoteOpened(CAT_PAPER, url);
}

QString CFolivarDlg::PdfSrc() const
{
    return m_pdf->src();
}

void CFolivarDlg::PdfLoadFile(const QString& file)
{
    m_pdf->LoadFile(file);
    NoteOpened(CAT_ARTICLE, file);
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
    NoteOpened(CAT_FLASH, url);
}

void CFolivarDlg::FlashPlay()
{
    if (m_flash)
        m_flash->Play();
}

// ---- the picture wall and the video view ----

bool CFolivarDlg::CreateWall()
{
    return m_wall->CreateWall();
}

void CFolivarDlg::ShowPictureFolder(const QString& folder)
{
    m_wall->ShowPictureFolder(folder);
    NoteOpened(CAT_PICTURE, folder);
}

bool CFolivarDlg::ForwardWallMouse(QObject* target, QEvent* event)
{
    return m_wall->ForwardMouse(target, event, m_rcWall);
}

bool CFolivarDlg::LoadVideo(const QString& file)
{
    const bool playing = m_video->Load(file);
    if (playing)
        NoteOpened(CAT_VIDEO, file);
    return playing;
}

void CFolivarDlg::PlayVideo()
{
    m_video->Play();
}

void CFolivarDlg::PauseVideo()
{
    m_video->Pause();
}

void CFolivarDlg::OnPlayPause()
{
    m_video->PlayPause();
}

void CFolivarDlg::StopVideo()
{
    m_video->Stop();
}

void CFolivarDlg::OnHScroll(int code, int pos, video::CMySliderControl* slider)
{
    m_video->OnHScroll(code, pos, slider);
}

void CFolivarDlg::OnPlayComplete()
{
    // A visitor who left during the film gets the question now, not the
    // next clip.
    if (!IsIdleWarningShown() && IdlePassed() && ClearWayForWarning()) {
        m_bNextClipPending = true;
        StartIdleWarning();
        return;
    }
    PlayNextClip();
}

void CFolivarDlg::PlayNextClip()
{
    m_tree->PlayNextVideo();
    // The next clip's title card rises over every window of the kiosk; in
    // full view the one-button window, the only way back, goes above it again.
    if (m_bFullView && m_nCategory == CAT_VIDEO)
        ArrangeVideo();
    m_video->Volume()->update();
}

void CFolivarDlg::ArrangeVideo()
{
    const QRect slot = m_video->Arrange(m_rcView, m_bFullView);
    PlaceOverlay(Button(IDC_FULLVIEW), this, edges(slot));
    Button(IDC_FULLVIEW)->setVisible(!m_bFullView);
    if (m_bFullView)
        m_video->ShowFullViewWindow(slot);
}

void CFolivarDlg::LeaveVideoFullScreen()
{
    if (m_nCategory == CAT_VIDEO && m_bFullView) {
        RestoreNormalView();  // the leaving half of ToggleFullView
        LayoutControls();
    }
    m_video->Volume()->update();
}

bool CFolivarDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (m_video && m_video->WindowProc(eventType, message, result))
        return true;
    return QDialog::nativeEvent(eventType, message, result);
}

// ---- events ----

void CFolivarDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_video->Host()->isVisible())
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(m_video->Host()->geometry())));

    if (m_bLargeText) {
        // High contrast: the texture would sit behind the light text.
        p.fillRect(rect(), QColor(platform::ui::kHighContrastSkin.band));
    } else {
        if (m_bmpBackground.size() != size()) {
            m_bmpBackground =
                resources::Bitmap(IDB_BACKGROUND).scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        p.drawPixmap(0, 0, m_bmpBackground);
    }

    // Title and footer lines: the texts are blank in this kiosk; the skin
    // carries the room's name.
    QFont title(QStringLiteral("Noto Serif CJK SC"));
    title.setPointSize(40);
    p.setFont(title);
    p.setPen(QColor(platform::ui::Skin().titleText));
    p.drawText(QRect(QPoint(m_rcView.left(), 20), QPoint(m_rcView.right(), 79)), Qt::AlignCenter, QStringLiteral(" "));
    QFont footer(QStringLiteral("Noto Sans CJK SC"));
    footer.setPointSize(12);
    p.setFont(footer);
    p.setPen(QColor(platform::ui::Skin().footerText));
    p.drawText(QRect(QPoint(m_rcView.left(), height() - 50), QPoint(m_rcView.right(), height() - 31)),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral(" "));

    if (m_nCategory == CAT_PICTURE) {
        const EdgeRect v = edges(m_rcView);
        p.setClipping(false);
        p.fillRect(EdgeRect{v.left, v.bottom - 85, v.right, v.bottom}.toQRect(),
                   QColor(platform::ui::Skin().pictureBand));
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
    if (event->timerId() == m_nTimer1) {
        m_tree->RepaintIfScrolled();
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

}  // namespace shell
