#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace viewers {

class CDlgProgress;
class CExplorer;

// The main window's handling of the web browser's events. It keeps every
// page inside the kiosk's one browser, shows the back and forward buttons
// only while they can be used, shows the page-load window while a newspaper
// loads, and hides the zoom-reset button while a PDF opens in the browser.
//
// Wiring, in the main window:
//   m_sink = new CBrowserEventSink(m_browser, m_btnBack, m_btnForward,
//       m_btnActualSize, m_dlgProgress,
//       [this] { return m_nCategory == CAT_PAPER; }, this);
// The handlers may also be called directly; all run on the GUI thread.
// Any of the windows may be destroyed before the sink; it then leaves it be.
class CBrowserEventSink final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CBrowserEventSink)
public:
    CBrowserEventSink(CExplorer* pBrowser, QWidget* pBtnBack, QWidget* pBtnForward, QWidget* pBtnActualSize,
                      CDlgProgress* pDlgProgress, std::function<bool()> fnPaperShown, QObject* pParent = nullptr);

    // A page asked for a new window: open its address in this browser.
    void NewWindow3(const QString& strUrlContext, const QString& strUrl);
    // Command 1 (forward) or 2 (back) became usable or not: enable and show
    // the button, or disable and hide it. Other commands are ignored.
    void CommandStateChange(int nCommand, bool bEnable);
    // While newspapers are shown and both values are above 0, show the
    // page-load window at nProgress / nProgressMax percent (at most 100);
    // otherwise hide it.
    void ProgressChange(int nProgress, int nProgressMax);
    // Hides the zoom-reset button for addresses containing ".pdf" (letter
    // case counts), shows it for all others.
    void BeforeNavigate2(const QString& strUrl);

    // The percentage the page-load window shows for a progress report.
    static int Percentage(int nProgress, int nProgressMax);

private:
    QPointer<CExplorer> m_browser;
    QPointer<QWidget> m_btnBack;
    QPointer<QWidget> m_btnForward;
    QPointer<QWidget> m_btnActualSize;
    QPointer<CDlgProgress> m_dlgProgress;
    std::function<bool()> m_fnPaperShown;
};

}  // namespace viewers
