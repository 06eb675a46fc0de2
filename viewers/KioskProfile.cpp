#include "viewers/KioskProfile.h"

#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace viewers {
namespace {

// Holds every request of the profile's pages to the view's confinement.
// WebEngine may call it off the GUI thread; it only reads its own copy of
// the rules.
class ConfinementInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    ConfinementInterceptor(const Confinement& rules, QObject* pParent)
        : QWebEngineUrlRequestInterceptor(pParent), m_rules(rules)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        Frame frame = Frame::Resource;
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            frame = Frame::Main;
        else if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            frame = Frame::Sub;
        if (!MayReach(info.requestUrl(), frame, m_rules))
            info.block(true);
    }

private:
    const Confinement m_rules;
};

}  // namespace

std::unique_ptr<QWebEngineProfile> MakeKioskProfile(const Confinement& rules)
{
    // A profile without a storage name is off the record.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, profile.get(),
                     [](QWebEngineDownloadRequest* pDownload) { pDownload->cancel(); });
    // The interceptor is a child of the profile, so it lives exactly as long.
    profile->setUrlRequestInterceptor(new ConfinementInterceptor(rules, profile.get()));
    return profile;
}

void LockDownView(QWebEngineView* pView)
{
    pView->setContextMenuPolicy(Qt::NoContextMenu);
    pView->setAcceptDrops(false);
    QWebEngineSettings* s = pView->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);  // the PDF viewer only
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // Left at its default, a tap on a mailto: or other unknown-scheme link
    // would start the desktop's URL opener.
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // A link or picture pulled by the mouse (also a finger on a panel that
    // reports as a mouse) would start a drag-and-drop of it: no drag starts.
    // Run in a world of its own, before the page's scripts, in every frame.
    QWebEngineScript noDrag;
    noDrag.setName(QStringLiteral("kiosk-no-drag"));
    noDrag.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noDrag.setWorldId(QWebEngineScript::ApplicationWorld);
    noDrag.setRunsOnSubFrames(true);
    noDrag.setSourceCode(
        QStringLiteral("window.addEventListener('dragstart', function (e) { e.preventDefault(); }, true);"));
    pView->page()->scripts().insert(noDrag);
}

}  // namespace viewers
