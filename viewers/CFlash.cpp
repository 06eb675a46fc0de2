/*
 * Plays local Flash movies by driving a web page that hosts the player. LoadMovie checks the file
 * and parks its address in m_urlPending; StartPending hands it to the page by script once the page
 * has reported itself ready. The page answers through its title, which OnTitleChanged turns into
 * state changes and signals, using m_nSeq to tell the current load from older ones. Create must
 * come before LoadMovie, because a load without a view fails at once.
 */
#include "viewers/CFlash.h"
#include "platform/log/Log.h"

#include "platform/files/Paths.h"
#include "viewers/CExplorer.h"
#include "viewers/CKioskPage.h"
#include "viewers/KioskProfile.h"
#include "viewers/ViewerAccessibility.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace viewers {

namespace {

QString& RuntimeFolderOverride()
{
    static QString s;
    return s;
}

// JSON text needs an array or object at the top, hence the wrapping: a"b becomes ["a\"b"][0],
// which the script evaluates back to a"b.
QString JsString(const QString& s)
{
    // A JSON array of one string, indexed: a safe JavaScript string literal.
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
}

}  // namespace

CFlash::CFlash(QWidget* pParent) : QWidget(pParent), m_strBaseFolder(platform::files::programFolder())
{
    viewers::SetViewerAccessibility(this, QAccessible::Animation, QStringLiteral("动画播放器"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

// The view and page go here; m_profile follows as a member after this body, because a profile must
// outlive its pages.
CFlash::~CFlash()
{
    DestroyWindow();
}

void CFlash::SetRuntimeFolder(const QString& strFolder)
{
    // Shared by all players and read when Create builds a view, so a page already open keeps the
    // host file it loaded.
    RuntimeFolderOverride() = strFolder;
}

QString CFlash::RuntimeFolder()
{
    if (!RuntimeFolderOverride().isEmpty())
        return RuntimeFolderOverride();
    return platform::files::programFolder() + QStringLiteral("/ruffle");
}

bool CFlash::LooksLikeSwf(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    if (head.size() < 8)
        return false;
    const QByteArray sig = head.left(3);
    if (sig != "FWS" && sig != "CWS" && sig != "ZWS")
        return false;
    if (static_cast<unsigned char>(head[3]) == 0)
        return false;
    // The length is stored lowest byte first: bytes 10 27 00 00 (hex) give 0x2710, or 10000. The
    // quint8 casts keep a byte above 0x7F from being sign-extended into the higher bits.
    const quint32 nLength = quint32(quint8(head[4])) | quint32(quint8(head[5])) << 8 | quint32(quint8(head[6])) << 16
                            | quint32(quint8(head[7])) << 24;
    // The length counts these 8 header bytes too, so 8 or less means there is no movie behind
    // them.
    if (nLength <= 8)
        return false;
    // An uncompressed movie gives its whole file length: a shorter file was
    // cut off. (Compressed ones give the unpacked length; the player checks.)
    return sig != "FWS" || file.size() >= qint64(nLength);
}

void CFlash::Create(const QString& strWindowName, bool bVisible, const QRect& rc, QWidget* pParent, int nId)
{
    // setParent hides the widget, so it is skipped when nothing changes, and visibility is set at
    // the end.
    if (pParent != parentWidget())
        setParent(pParent);
    setObjectName(strWindowName);
    setProperty("controlId", nId);
    setGeometry(rc);

    // With a view already there, Create only renames, moves and shows or hides the window; the
    // page and its movie carry on.
    if (!m_view) {
        // Local files only: movies in Storage and the player's own files.
        const viewers::Confinement rules{viewers::StorageFolder(), RuntimeFolder(), false};
        if (!m_profile)
            m_profile = viewers::MakeKioskProfile(rules);
        m_page = std::make_unique<CKioskPage>(m_profile.get(), rules, nullptr);
        // Sound starts with the movie, as a kiosk visitor expects.
        m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        m_page->setBackgroundColor(Qt::black);
        m_view = std::make_unique<QWebEngineView>(this);
        m_view->setPage(m_page.get());
        viewers::LockDownView(m_view.get());
        // Movies never open windows.
        m_view->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        m_view->setGeometry(rect());
        m_view->show();
        connect(m_page.get(), &QWebEnginePage::titleChanged, this, &CFlash::OnTitleChanged);
        // A load failure counts only before the page has said "ready". A movie already waiting is
        // failed here, since no title would come to release it.
        connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this](bool bOk) {
            if (!bOk && !m_bPageReady) {
                m_bHostMissing = true;
                if (m_state == State::Loading)
                    Fail();
            }
        });
        m_bPageReady = false;
        const QString strHost = RuntimeFolder() + QStringLiteral("/flash.html");
        // Checked up front so that LoadMovie can fail at once instead of waiting for a page that
        // cannot load.
        m_bHostMissing = !QFileInfo::exists(strHost);
        if (!m_bHostMissing)
            m_page->load(QUrl::fromLocalFile(strHost));
    }
    setVisible(bVisible);
}

// The CFlash widget itself stays, with its name, geometry and control id. m_nSeq is not reset, so
// the next page does not reuse old load numbers.
void CFlash::DestroyWindow()
{
    // View first, then its page; the profile may serve the next window.
    m_view.reset();
    m_page.reset();
    m_bPageReady = false;
    m_strMovie.clear();
    m_urlPending.clear();
    m_bPlayPending = false;
    m_state = State::Empty;
}

void CFlash::NewSession()
{
    // Must be read first: DestroyWindow clears m_view, which IsWindow tests.
    const bool bExisted = IsWindow();
    DestroyWindow();  // the view and its page before the profile
    m_profile.reset();
    if (bExisted)
        Create(objectName(), false, geometry(), parentWidget(), property("controlId").toInt());
}

QString CFlash::Movie() const
{
    return m_strMovie;
}

void CFlash::LoadMovie(int nLayer, const QString& strUrl)
{
    if (nLayer != 0)
        return;
    m_strMovie = strUrl;
    // Makes answers to earlier loads stale: "loaded:3" arriving when this is 4 is dropped.
    ++m_nSeq;
    m_urlPending.clear();
    m_bPlayPending = false;
    const QUrl url = AddressToUrl(strUrl, m_strBaseFolder);
    // The order matters: m_page is null when m_view is, so the view is tested before Rules() is
    // called. The file is opened last, after its address has passed the confinement.
    if (!m_view || m_bHostMissing || !url.isLocalFile()
        || !viewers::MayReach(url, viewers::Frame::Resource, m_page->Rules()) || !LooksLikeSwf(url.toLocalFile())) {
        Fail();
        return;
    }
    m_state = State::Loading;
    m_urlPending = url;
    StartPending();
}

void CFlash::Play()
{
    if (!m_view)
        return;
    // Only a movie not yet handed to the page needs this note; after that the play call can go
    // straight to the page.
    if (!m_urlPending.isEmpty() && m_state == State::Loading) {
        m_bPlayPending = true;  // movies start by themselves once loaded
        return;
    }
    if (m_bPageReady)
        m_page->runJavaScript(QStringLiteral("folivarPlay()"));
}

void CFlash::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    if (m_view)
        m_view->setGeometry(rect());
}

void CFlash::OnTitleChanged(const QString& strTitle)
{
    if (strTitle == QLatin1String("ready")) {
        m_bPageReady = true;
        StartPending();
        return;
    }
    if (strTitle == QLatin1String("missing")) {
        m_bHostMissing = true;
        if (m_state == State::Loading)
            Fail();
        return;
    }
    const qsizetype nColon = strTitle.indexOf(QLatin1Char(':'));
    // "loaded:7" splits into "loaded" and 7. Text that is not a number reads as 0, which matches
    // no load because numbering starts at 1.
    if (nColon < 0 || strTitle.mid(nColon + 1).toInt() != m_nSeq || m_state != State::Loading)
        return;  // an answer to an earlier load
    const QString strWhat = strTitle.left(nColon);
    if (strWhat == QLatin1String("loaded")) {
        // Set before the signal, so a slot that asks MovieState already sees the new state.
        m_state = State::Loaded;
        if (m_bPlayPending) {
            m_bPlayPending = false;
            m_page->runJavaScript(QStringLiteral("folivarPlay()"));
        }
        Q_EMIT MovieLoaded(m_strMovie);
    } else if (strWhat == QLatin1String("failed")) {
        qCWarning(lcViewers).noquote() << "animation failed to load:" << m_strMovie
                                       << "reason: the player could not read it";
        m_state = State::Failed;
        Q_EMIT MovieFailed(m_strMovie);
    }
}

// Called from both LoadMovie and the "ready" title; whichever comes second finds both conditions
// met. Clearing m_urlPending means each movie is handed over once.
void CFlash::StartPending()
{
    if (!m_bPageReady || m_urlPending.isEmpty())
        return;
    const QString strUrl = m_urlPending.toString(QUrl::FullyEncoded);
    m_urlPending.clear();
    m_page->runJavaScript(QStringLiteral("folivarLoad(%1, %2)").arg(JsString(strUrl)).arg(m_nSeq));
}

// Ends a load that was refused on this side or lost its host page. LoadMovie may call it directly,
// so MovieFailed can fire before LoadMovie returns.
void CFlash::Fail()
{
    qCWarning(lcViewers).noquote() << "animation failed to load:" << m_strMovie << "reason: not a playable local file";
    m_urlPending.clear();
    m_state = State::Failed;
    // Removes an earlier movie from the stage; a page that is not ready has none.
    if (m_bPageReady)
        m_page->runJavaScript(QStringLiteral("folivarClear()"));
    Q_EMIT MovieFailed(m_strMovie);
}

}  // namespace viewers
