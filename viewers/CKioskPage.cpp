/*
 * Answers what a web page asks of its browser without showing the visitor anything. The
 * constructor connects the request signals to handlers that refuse at once, or pass a new-window
 * request on to the owner. The overrides check navigations against m_rules and give dialogs and
 * file choosers fixed answers.
 */
#include "viewers/CKioskPage.h"

#include <QCoreApplication>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace viewers {

// The rules are copied into a const member, so they hold unchanged for the page's whole life.
CKioskPage::CKioskPage(QWebEngineProfile* pProfile, const viewers::Confinement& rules, QObject* pParent)
    : QWebEnginePage(pProfile, pParent), m_rules(rules)
{
    // createWindow() is not overridden, so WebEngine asks through this signal;
    // leaving the request unhandled means no window is ever created.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { Q_EMIT NewWindowRequested(request.requestedUrl(), url()); });
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    // Push and pop limit the silenced deprecation warning to the quota connection.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(this, &QWebEnginePage::quotaRequested, this, [](QWebEngineQuotaRequest request) { request.reject(); });
    QT_WARNING_POP
}

// A top-level page and an embedded frame are judged as different frame kinds. BeforeNavigate is
// emitted only for an accepted address, before the navigation goes on.
bool CKioskPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool bMainFrame)
{
    using viewers::Frame;
    if (!viewers::MayReach(url, bMainFrame ? Frame::Main : Frame::Sub, m_rules))
        return false;
    Q_EMIT BeforeNavigate(url, bMainFrame);
    return true;
}

QStringList CKioskPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    // An empty list counts as a cancelled choice.
    return {};
}

void CKioskPage::javaScriptAlert(const QUrl&, const QString&) {}

bool CKioskPage::javaScriptConfirm(const QUrl&, const QString& strMsg)
{
    // WebEngine asks the before-unload question through confirm() with this
    // text of its own.
    static const QString strLeave = QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    // The text is looked up once and kept, so translations must be installed before the first
    // confirm().
    return strMsg == strLeave;
}

bool CKioskPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    // False means cancelled, so the script receives null and the result pointer is left untouched.
    return false;
}

void CKioskPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&)
{
    // Page scripts are not ours; their console chatter stays out of the log.
}

}  // namespace viewers
