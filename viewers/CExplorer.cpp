#include "viewers/CExplorer.h"
#include "platform/files/Paths.h"
#include "platform/log/Log.h"
#include "platform/memory/Heap.h"

#include "viewers/CKioskPage.h"
#include "viewers/CWebTouch.h"
#include "viewers/KioskProfile.h"
#include "viewers/ViewerAccessibility.h"
#include "viewers/WebSurfaces.h"

#include <QAction>
#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace viewers {

namespace {

// How long an old session's page lives on, shrunk, before it is deleted.
constexpr int kRetireMs = 1000;

}  // namespace

QUrl AddressToUrl(const QString& strAddress, const QString& strBaseFolder)
{
    const QString s = strAddress.trimmed();
    if (s.isEmpty())
        return {};
    if (s.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(s);
    const QUrl url(s);
    // A scheme of one letter would be a drive letter, not a scheme.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    const QDir base(strBaseFolder);
    if (const QFileInfo file(base, s); file.exists())
        return QUrl::fromLocalFile(file.absoluteFilePath());
    return QUrl::fromUserInput(s, base.absolutePath(), QUrl::AssumeLocalFile);
}

CExplorer::CExplorer(QWidget* pParent) : QWidget(pParent), m_strBaseFolder(platform::files::programFolder())
{
    viewers::SetViewerAccessibility(this, QAccessible::WebDocument, QStringLiteral("网页浏览器"));
    m_tmRetire = new QTimer(this);
    m_tmRetire->setSingleShot(true);
    m_tmRetire->setInterval(kRetireMs);
    connect(m_tmRetire, &QTimer::timeout, this, [this] {
        m_retired.reset();
        platform::memory::GiveBackFreePages();
    });
    MakeSession();
}

// A visitor's session on its way out: its view, page and profile, deleted
// in that order, then the drawing containers the engine leaves behind.
struct CExplorer::RetiredSession {
    ~RetiredSession()
    {
        view.reset();
        page.reset();
        profile.reset();
        DeleteWebSurfaces(surfaces);
    }

    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<CKioskPage> page;
    std::unique_ptr<QWebEngineView> view;
    QList<QPointer<QWidget>> surfaces;
};

void CExplorer::MakeSession()
{
    const viewers::Confinement rules = viewers::BrowserConfinement();
    m_profile = MakeKioskProfile(rules);
    m_page = std::make_unique<CKioskPage>(m_profile.get(), rules, nullptr);
    m_view = std::make_unique<QWebEngineView>(this);
    m_view->setPage(m_page.get());
    // The view's settings are its page's: every new page is locked down anew.
    LockDownView(m_view.get());
    new viewers::CWebTouch(m_view.get());  // owned by the view
    m_view->setGeometry(rect());
    m_view->lower();  // below the buttons that float over the page
    m_view->show();
    ConnectPage();
}

void CExplorer::NewSession()
{
    m_retired.reset();  // one still waiting goes now
    m_retired = std::make_unique<RetiredSession>();
    m_retired->profile = std::move(m_profile);
    m_retired->page = std::move(m_page);
    m_retired->view = std::move(m_view);
    // Taken before the next page exists: the animation view renews its
    // page right after, so every container listed belongs to a page that
    // is on its way out.
    m_retired->surfaces = UnboundWebSurfaces();
    m_retired->page->disconnect(this);
    m_retired->page->triggerAction(QWebEnginePage::Stop);
    MakeSession();
    UpdateCommandState();
    // The engine keeps a page's drawing surfaces, a screenful of pixels
    // each, beyond the page's deletion: shrunk to nothing first and given
    // a moment to let go of the large ones, the old page leaves nothing.
    m_retired->view->stackUnder(m_view.get());
    m_retired->view->setGeometry(0, 0, 1, 1);
    m_tmRetire->start();
}

void CExplorer::ConnectPage()
{
    connect(m_page.get(), &CKioskPage::NewWindowRequested, this,
            [this](const QUrl& urlTarget, const QUrl& urlReferrer) {
                Q_EMIT NewWindow3(urlReferrer.toString(), urlTarget.toString());
            });
    connect(m_page.get(), &CKioskPage::BeforeNavigate, this,
            [this](const QUrl& url, bool) { Q_EMIT BeforeNavigate2(url.toString()); });
    connect(m_page.get(), &QWebEnginePage::loadProgress, this,
            [this](int nProgress) { Q_EMIT ProgressChange(nProgress, 100); });
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool bOk) {
        if (!bOk)
            qCWarning(lcViewers).noquote()
                << "page failed to load:"
                << (m_page->url().isLocalFile() ? m_page->url().toLocalFile()
                                                : QStringLiteral("(web page; address not logged)"));
        UpdateCommandState();
        Q_EMIT ProgressChange(-1, 100);
    });
    connect(m_page.get(), &QWebEnginePage::loadStarted, this, &CExplorer::UpdateCommandState);
    connect(m_page.get(), &QWebEnginePage::urlChanged, this, &CExplorer::UpdateCommandState);
    // WebEngine keeps the enabled state of its own back and forward actions
    // in step with the history; follow them too.
    connect(m_page->action(QWebEnginePage::Back), &QAction::changed, this, &CExplorer::UpdateCommandState);
    connect(m_page->action(QWebEnginePage::Forward), &QAction::changed, this, &CExplorer::UpdateCommandState);
}

CExplorer::~CExplorer()
{
    m_retired.reset();
}

void CExplorer::Navigate(const QString& strUrl)
{
    Open(AddressToUrl(strUrl, m_strBaseFolder));
}

void CExplorer::Navigate2(const QVariant& varUrl)
{
    if (varUrl.canConvert<QUrl>() && varUrl.typeId() == QMetaType::QUrl)
        Open(varUrl.toUrl());
    else
        Navigate(varUrl.toString());
}

void CExplorer::Open(const QUrl& url)
{
    // Checked before the engine sees it too: some addresses (javascript:,
    // view-source:) would act without ever being offered as a navigation.
    if (viewers::MayReach(url, Frame::Main, m_page->Rules()))
        m_page->load(url);
}

void CExplorer::GoBack()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void CExplorer::GoForward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

void CExplorer::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
    // An abandoned load reports its end at once, so nothing waits for a
    // report that may come late or never.
    Q_EMIT ProgressChange(-1, 100);
}

QWebEnginePage* CExplorer::Application() const
{
    return m_page.get();
}

void CExplorer::ExecWB(int nCmdId, int, const QVariant& varIn)
{
    if (nCmdId != OLECMDID_OPTICAL_ZOOM)
        return;
    bool bOk = false;
    const int nPercent = varIn.toInt(&bOk);
    // WebEngine accepts zoom factors from 0.25 to 5.0.
    if (bOk && nPercent >= 25 && nPercent <= 500)
        m_page->setZoomFactor(nPercent / 100.0);
}

QUrl CExplorer::LocationURL() const
{
    return m_page->url();
}

bool CExplorer::event(QEvent* pEvent)
{
    // Buttons re-parented into the browser must stay above the page.
    if (pEvent->type() == QEvent::ChildAdded && m_view)
        m_view->lower();
    return QWidget::event(pEvent);
}

void CExplorer::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_view->setGeometry(rect());
}

void CExplorer::UpdateCommandState()
{
    const bool bBack = m_page->history()->canGoBack();
    const bool bForward = m_page->history()->canGoForward();
    if (bForward != m_bCanGoForward) {
        m_bCanGoForward = bForward;
        Q_EMIT CommandStateChange(CSC_NAVIGATEFORWARD, bForward);
    }
    if (bBack != m_bCanGoBack) {
        m_bCanGoBack = bBack;
        Q_EMIT CommandStateChange(CSC_NAVIGATEBACK, bBack);
    }
}

}  // namespace viewers
