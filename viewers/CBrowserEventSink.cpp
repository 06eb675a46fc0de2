/*
 * Turns the browser's signals into changes to the windows around it. The constructor keeps guarded
 * pointers and connects the four signals; each handler tests its pointer first, so a destroyed
 * window is skipped. A new-window request returns to the browser as a navigation, while progress
 * reports pass a callback's test and are scaled before they reach the progress window.
 */
#include "viewers/CBrowserEventSink.h"

#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"

#include <QProgressBar>

namespace viewers {

CBrowserEventSink::CBrowserEventSink(CExplorer* pBrowser, QWidget* pBtnBack, QWidget* pBtnForward,
                                     QWidget* pBtnActualSize, CDlgProgress* pDlgProgress,
                                     std::function<bool()> fnPaperShown, QObject* pParent)
    : QObject(pParent),
      m_browser(pBrowser),
      m_btnBack(pBtnBack),
      m_btnForward(pBtnForward),
      m_btnActualSize(pBtnActualSize),
      m_dlgProgress(pDlgProgress),
      m_fnPaperShown(std::move(fnPaperShown))
{
    if (pBrowser == nullptr)
        return;
    connect(pBrowser, &CExplorer::NewWindow3, this, &CBrowserEventSink::NewWindow3);
    connect(pBrowser, &CExplorer::CommandStateChange, this, &CBrowserEventSink::CommandStateChange);
    connect(pBrowser, &CExplorer::ProgressChange, this, &CBrowserEventSink::ProgressChange);
    connect(pBrowser, &CExplorer::BeforeNavigate2, this, &CBrowserEventSink::BeforeNavigate2);
}

void CBrowserEventSink::NewWindow3(const QString&, const QString& strUrl)
{
    if (m_browser)
        m_browser->Navigate(strUrl);
}

void CBrowserEventSink::CommandStateChange(int nCommand, bool bEnable)
{
    QWidget* pButton = nullptr;
    if (nCommand == CExplorer::CSC_NAVIGATEFORWARD)
        pButton = m_btnForward;
    else if (nCommand == CExplorer::CSC_NAVIGATEBACK)
        pButton = m_btnBack;
    if (pButton == nullptr)
        return;
    // CExplorer reports only changes and begins with both commands unusable, so the buttons' first
    // state is not set from here.
    pButton->setEnabled(bEnable);
    pButton->setVisible(bEnable);
}

int CBrowserEventSink::Percentage(int nProgress, int nProgressMax)
{
    // Dividing as double keeps the fraction until the cast drops it: 3 of 8 gives 37.5, returned
    // as 37.
    const double dPercent = static_cast<double>(nProgress) / nProgressMax * 100.0;
    // Clamp before converting, so a huge ratio cannot overflow the int.
    return dPercent > 100.0 ? 100 : static_cast<int>(dPercent);
}

void CBrowserEventSink::ProgressChange(int nProgress, int nProgressMax)
{
    if (!m_dlgProgress)
        return;
    const bool bPaper = m_fnPaperShown && m_fnPaperShown();
    // CExplorer sends -1 of 100 when a load finishes, fails or is stopped; that fails the first
    // test and hides the window.
    if (nProgress > 0 && nProgressMax > 0 && bPaper) {
        m_dlgProgress->SetProgress(Percentage(nProgress, nProgressMax));
        m_dlgProgress->show();
    } else {
        m_dlgProgress->hide();
    }
}

void CBrowserEventSink::BeforeNavigate2(const QString& strUrl)
{
    if (m_btnActualSize)
        m_btnActualSize->setVisible(!strUrl.contains(QLatin1String(".pdf"), Qt::CaseSensitive));
}

}  // namespace viewers
