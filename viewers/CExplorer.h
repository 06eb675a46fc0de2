#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QTimer;
class QWebEngineView;

namespace viewers {

class CKioskPage;

// The kiosk's web browser: newspapers and the home page.
//
// A container window holding one web view. Child windows that the main
// window puts into it (the back, forward, zoom and full-view buttons) float
// over the page: the web view is always kept lowest.
//
// Events, all on the GUI thread:
//  - NewWindow3: a page asked for a new window (target=_blank, window.open).
//    No window is created; the handler navigates this browser to strUrl.
//  - CommandStateChange: the back (CSC_NAVIGATEBACK) or forward
//    (CSC_NAVIGATEFORWARD) command became usable or unusable.
//  - ProgressChange: loading progress of the page, nProgress of nProgressMax;
//    nProgress is -1 when the page has finished loading (or failed).
//  - BeforeNavigate2: any frame is about to navigate to strUrl.
class CExplorer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CExplorer)
public:
    static constexpr int IDC = 1009;
    static constexpr int CSC_NAVIGATEFORWARD = 1;
    static constexpr int CSC_NAVIGATEBACK = 2;
    static constexpr int OLECMDID_OPTICAL_ZOOM = 63;

    explicit CExplorer(QWidget* pParent = nullptr);
    ~CExplorer() override;

    // Opens an address: a web address, "about:blank", a file: URL or a local
    // file path (absolute, or relative to BaseFolder()). An address
    // outside the browser's confinement (NavigationPolicy.h) is ignored.
    void Navigate(const QString& strUrl);
    // The folder a relative path is taken from; the program folder until
    // set. The process's current directory is never used: other threads
    // resolve paths while the window runs.
    QString BaseFolder() const { return m_strBaseFolder; }
    void SetBaseFolder(const QString& strFolder) { m_strBaseFolder = strFolder; }
    // The same with the address in a variant holding a string or a QUrl.
    void Navigate2(const QVariant& varUrl);
    void GoBack();
    void GoForward();
    void Stop();
    // The page object new windows are opened in: the browser's own page.
    QWebEnginePage* Application() const;
    // Runs a browser command. Only OLECMDID_OPTICAL_ZOOM is known: zoom to
    // the percentage in varIn (100 = actual size). Others are ignored.
    void ExecWB(int nCmdId, int nOption, const QVariant& varIn);

    // Starts a new visitor's session: a new off-the-record profile, page and
    // view; the old ones are stopped and hidden at once and deleted a moment
    // later, view, then page, then profile. Cookies, cache, web storage,
    // history, form contents and zoom of the last visitor are gone; back and
    // forward report themselves unusable. The view shows an empty page until
    // the next Navigate; view() returns the new view. Call it before the
    // animation view renews its page: the engine's leftovers of both old
    // sessions are collected here.
    void NewSession();

    // The address now shown.
    QUrl LocationURL() const;
    QWebEngineView* view() const { return m_view.get(); }

Q_SIGNALS:
    void NewWindow3(const QString& strUrlContext, const QString& strUrl);
    void CommandStateChange(int nCommand, bool bEnable);
    void ProgressChange(int nProgress, int nProgressMax);
    void BeforeNavigate2(const QString& strUrl);

protected:
    bool event(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void Open(const QUrl& url);
    // A new profile and page with the kiosk's confinement, shown in the view.
    void MakeSession();
    void ConnectPage();
    void UpdateCommandState();

    struct RetiredSession;

    // Destroyed in reverse order: the view, then its page, then the profile.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<CKioskPage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
    // The last visitor's session, deleted shortly after NewSession.
    std::unique_ptr<RetiredSession> m_retired;
    QTimer* m_tmRetire = nullptr;
    QString m_strBaseFolder;
    bool m_bCanGoBack = false;
    bool m_bCanGoForward = false;
};

// Turns what the kiosk calls an address into a URL: web addresses stay as
// they are, local paths become file: URLs, a relative one taken from
// `strBaseFolder`. An empty text gives an empty URL.
QUrl AddressToUrl(const QString& strAddress, const QString& strBaseFolder);

}  // namespace viewers
