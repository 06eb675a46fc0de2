#pragma once

#include "viewers/NavigationPolicy.h"

#include <QWebEnginePage>

namespace viewers {

// The page of every kiosk web view. It never lets a page open a second
// window, a dialog or a file chooser: the kiosk screen must never show
// anything a visitor cannot close by touch, nor hand out the file system.
//  - new windows (target=_blank links, window.open) are reported through
//    NewWindowRequested and not created; the owner navigates itself instead;
//  - alert() is swallowed, confirm() and prompt() answer "cancel" without UI,
//    except the "leave this page?" question, which is answered "leave" so a
//    page can never keep the visitor from moving on;
//  - file choosers get no file; permission requests (camera, microphone,
//    location, notifications, screen capture, protocol handlers, file system
//    access, storage quota) are denied; full-screen requests are refused;
//    print requests and close requests are ignored;
//  - a navigation of any frame to an address its confinement refuses
//    (NavigationPolicy.h) does not happen: the page stays as it is, without
//    a message, and nothing is reported.
class CKioskPage final : public QWebEnginePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CKioskPage)
public:
    CKioskPage(QWebEngineProfile* pProfile, const viewers::Confinement& rules, QObject* pParent);

    const viewers::Confinement& Rules() const { return m_rules; }

Q_SIGNALS:
    // A page asked for a new window showing urlTarget; urlReferrer is the
    // page that asked.
    void NewWindowRequested(const QUrl& urlTarget, const QUrl& urlReferrer);
    // Any frame is about to navigate to url, an address the confinement
    // allows; the navigation proceeds.
    void BeforeNavigate(const QUrl& url, bool bMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& strMsg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& strMsg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& strMsg, const QString& strDefault,
                          QString* pResult) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& strMsg, int nLine,
                                  const QString& strSource) override;

private:
    const viewers::Confinement m_rules;
};

}  // namespace viewers
