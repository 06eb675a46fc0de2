#include "viewers/KioskProfile.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace folivar::viewers {
namespace {

// Blocks every request that would leave the machine. Runs on WebEngine's IO
// thread; it only reads the request, so it needs no lock.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data")
            && scheme != QLatin1String("blob") && scheme != QLatin1String("about"))
            info.block(true);
    }
};

} // namespace

std::unique_ptr<QWebEngineProfile> MakeKioskProfile(Reach reach)
{
    // A profile without a storage name is off the record.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, profile.get(),
                     [](QWebEngineDownloadRequest* pDownload) { pDownload->cancel(); });
    if (reach == Reach::LocalOnly) {
        // The interceptor is a child of the profile, so it lives exactly as long.
        profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile.get()));
    }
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
    s->setAttribute(QWebEngineSettings::PluginsEnabled, true);   // the PDF viewer only
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
}

} // namespace folivar::viewers
