#include "viewers/CPdfreader.h"
#include "platform/log/Log.h"

#include "viewers/ViewerAccessibility.h"

#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/ui/SkinColours.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScroller>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

struct CPdfreader::Handover {
    CPdfreader* pOwner = nullptr;  // GUI thread only
    // Number of the latest LoadFile call; an older load that finishes late
    // (a stalled file system) is dropped instead of replacing a newer one.
    std::atomic<std::uint64_t> nLatest{0};
};

namespace {

// A document loaded off the GUI thread, on its way to the view.
struct Pending {
    std::unique_ptr<QPdfDocument> document;
    QString strPath;
    bool bOk = false;
};

QToolButton* MakeToolButton(const QString& strText, const QString& strName, QWidget* pParent)
{
    auto* pButton = new QToolButton(pParent);
    pButton->setText(strText);
    pButton->setAccessibleName(strName);
    pButton->setMinimumSize(48, 40);
    pButton->setFocusPolicy(Qt::NoFocus);
    return pButton;
}

}  // namespace

CPdfreader::CPdfreader(QWidget* pParent) : QWidget(pParent), m_handover(std::make_shared<Handover>())
{
    folivar::viewers::SetViewerAccessibility(this, QAccessible::Document, QStringLiteral("PDF 阅读器"));
    m_handover->pOwner = this;

    m_toolbar = new QWidget(this);
    m_toolbar->setAccessibleName(QStringLiteral("PDF 工具栏"));
    auto* pBar = new QHBoxLayout(m_toolbar);
    pBar->setContentsMargins(4, 2, 4, 2);
    QToolButton* pZoomOut = MakeToolButton(QStringLiteral("－"), QStringLiteral("缩小"), m_toolbar);
    QToolButton* pZoomIn = MakeToolButton(QStringLiteral("＋"), QStringLiteral("放大"), m_toolbar);
    QToolButton* pFit = MakeToolButton(QStringLiteral("适合宽度"), QStringLiteral("适合宽度"), m_toolbar);
    m_stcPages = new QLabel(m_toolbar);
    pBar->addWidget(pZoomOut);
    pBar->addWidget(pZoomIn);
    pBar->addWidget(pFit);
    pBar->addStretch(1);
    pBar->addWidget(m_stcPages);

    m_view = new QPdfView(this);
    m_view->setAccessibleName(QStringLiteral("PDF 页面"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setFrameShape(QFrame::NoFrame);
    // A finger drags the pages with momentum, as in the content tree; a tap
    // that does not move still reaches the page and the buttons over it.
    QScroller::grabGesture(m_view->viewport(), QScroller::LeftMouseButtonGesture);
    QScrollerProperties props = QScroller::scroller(m_view->viewport())->scrollerProperties();
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    QScroller::scroller(m_view->viewport())->setScrollerProperties(props);

    // A damaged or unreadable file must not look like a slow one: a quiet
    // card in the skin's colours says so where the page would be.
    m_stcNotice = new QLabel(QStringLiteral("无法打开此文件"), m_view);
    m_stcNotice->setObjectName(QStringLiteral("notice"));
    m_stcNotice->setAccessibleName(QStringLiteral("无法打开此文件"));
    m_stcNotice->setAlignment(Qt::AlignCenter);
    m_stcNotice->setStyleSheet(
        QStringLiteral("QLabel#notice { background: %1; color: %2; border: 2px solid %3;"
                       " border-radius: 12px; padding: 24px 40px; font-family: 'Noto Sans CJK SC'; font-size: 26px; }")
            .arg(platform::ui::Css(platform::ui::Skin().paper), platform::ui::Css(platform::ui::Skin().teal),
                 platform::ui::Css(platform::ui::Skin().brass)));
    m_stcNotice->hide();

    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    pLayout->addWidget(m_toolbar);
    pLayout->addWidget(m_view, 1);

    connect(pZoomIn, &QToolButton::clicked, this, [this] { setZoom(float(m_view->zoomFactor() * 125.0)); });
    connect(pZoomOut, &QToolButton::clicked, this, [this] { setZoom(float(m_view->zoomFactor() * 80.0)); });
    connect(pFit, &QToolButton::clicked, this, [this] { m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &CPdfreader::UpdatePageLabel);
    UpdatePageLabel();
}

CPdfreader::~CPdfreader()
{
    m_handover->pOwner = nullptr;
    QScroller::ungrabGesture(m_view->viewport());
    // The view must let go of the document before the document goes.
    m_view->setDocument(nullptr);
}

QString CPdfreader::src() const
{
    return m_strSrc;
}

bool CPdfreader::LoadFile(const QString& strPath)
{
    // Nothing of `this` is touched after the load but on the GUI thread:
    // the viewer may be gone by the time a slow load returns.
    const std::shared_ptr<Handover> handover = m_handover;
    const std::uint64_t nTicket = ++handover->nLatest;
    auto document = std::make_unique<QPdfDocument>();  // no parent: it changes threads
    bool bOk = false;
    if (!strPath.isEmpty()) {
        // Only a regular file is handed to the engine (a pipe would hold it
        // for good), and through the descriptor that was checked, which
        // also opens names that are not valid UTF-8.
        const platform::files::FileDescriptor fd = platform::files::openRegularFile(platform::files::toPath(strPath));
        bOk = fd.valid()
              && document->load(QString::fromStdString(platform::files::descriptorPath(fd).string()))
                     == QPdfDocument::Error::None
              && document->pageCount() > 0;
    }
    if (!bOk)
        qCWarning(lcViewers).noquote() << "article failed to load:"
                                       << (strPath.isEmpty() ? QStringLiteral("(no file)") : strPath) << "reason"
                                       << QVariant::fromValue(document->error()).toString() << "pages"
                                       << document->pageCount();
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr)
        return bOk;  // the program is ending: nothing left to show it in
    QThread* pGuiThread = pApp->thread();
    if (QThread::currentThread() == pGuiThread) {
        if (handover->pOwner != nullptr && handover->nLatest.load() == nTicket)
            handover->pOwner->Adopt(std::move(document), strPath, bOk);
        return bOk;
    }

    document->moveToThread(pGuiThread);
    auto pending = std::make_shared<Pending>();
    pending->document = std::move(document);
    pending->strPath = strPath;
    pending->bOk = bOk;
    QMetaObject::invokeMethod(
        pApp,
        [handover, pending, nTicket] {
            if (handover->pOwner != nullptr && handover->nLatest.load() == nTicket)
                handover->pOwner->Adopt(std::move(pending->document), pending->strPath, pending->bOk);
        },
        Qt::QueuedConnection);
    return bOk;
}

void CPdfreader::Adopt(std::unique_ptr<QPdfDocument> document, const QString& strPath, bool bOk)
{
    std::unique_ptr<QPdfDocument> old = std::move(m_document);
    if (bOk) {
        m_document = std::move(document);
        m_strSrc = strPath;
    } else {
        m_strSrc.clear();
    }
    m_view->setDocument(m_document.get());
    if (m_document)
        m_view->pageNavigator()->jump(0, {}, 0);
    old.reset();
    m_stcNotice->setVisible(!bOk && !strPath.isEmpty());
    PlaceNotice();
    UpdatePageLabel();
    m_view->viewport()->update();
    Q_EMIT DocumentShown(strPath, bOk);
}

void CPdfreader::PlaceNotice()
{
    m_stcNotice->adjustSize();
    QRect rc(QPoint(0, 0), m_stcNotice->size());
    rc.moveCenter(m_view->rect().center());
    m_stcNotice->setGeometry(rc);
    m_stcNotice->raise();
}

void CPdfreader::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    PlaceNotice();
}

void CPdfreader::setShowToolbar(bool bShow)
{
    m_toolbar->setVisible(bShow);
}

void CPdfreader::setZoom(float fPercent)
{
    if (!(fPercent > 0.0f))
        return;
    // Keep the zoom within what can be drawn and read.
    const qreal dFactor = qBound<qreal>(0.1, fPercent / 100.0, 8.0);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(dFactor);
}

void CPdfreader::ResetView()
{
    ++m_handover->nLatest;  // a document still loading is dropped when it arrives
    std::unique_ptr<QPdfDocument> old = std::move(m_document);
    m_strSrc.clear();
    m_view->setDocument(nullptr);
    old.reset();
    m_stcNotice->hide();
    UpdatePageLabel();
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setZoomFactor(1.0);
}

void CPdfreader::UpdatePageLabel()
{
    const int nPages = m_document ? m_document->pageCount() : 0;
    if (nPages == 0) {
        m_stcPages->clear();
        return;
    }
    m_stcPages->setText(QStringLiteral("第 %1 / %2 页").arg(m_view->pageNavigator()->currentPage() + 1).arg(nPages));
}
