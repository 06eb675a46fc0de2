#include "viewers/CPdfreader.h"
#include "platform/log/Log.h"

#include "viewers/ViewerAccessibility.h"

#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/ui/CTouchGesture.h"
#include "platform/ui/SkinColours.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScroller>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <atomic>

namespace viewers {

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
    viewers::SetViewerAccessibility(this, QAccessible::Document, QStringLiteral("PDF 阅读器"));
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
    // The view grabs a touch scroller of its own. It would scroll the pages
    // from every finger as well, from where it last left them, and pull them
    // back there when the next finger lifts: touches are read here only.
    QScroller::ungrabGesture(m_view);
    // Touches are read here (one finger or two); accepting them means Qt
    // makes up no mouse events from them.
    m_touch = std::make_unique<platform::ui::CTouchGesture>();
    m_view->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    m_view->viewport()->installEventFilter(this);
    m_aniFlick = new QVariantAnimation(this);
    m_aniFlick->setDuration(kFlickMs);
    m_aniFlick->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_aniFlick, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const QPointF at = value.toPointF();
        m_view->horizontalScrollBar()->setValue(int(std::lround(at.x())));
        m_view->verticalScrollBar()->setValue(int(std::lround(at.y())));
    });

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
    m_view->viewport()->removeEventFilter(this);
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

double CPdfreader::EffectiveZoom() const
{
    if (m_view->zoomMode() == QPdfView::ZoomMode::Custom || !m_document || m_document->pageCount() == 0)
        return m_view->zoomFactor();
    // Fitted to the width: the view scales the page's points (1/72 inch) to
    // the width between its margins.
    const QSizeF points = m_document->pagePointSize(m_view->pageNavigator()->currentPage());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double pixelsPerPoint = (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
    const QMargins margins = m_view->documentMargins();
    const double width = m_view->viewport()->width() - margins.left() - margins.right();
    if (points.width() <= 0.0 || width <= 0.0)
        return m_view->zoomFactor();
    return width / (points.width() * pixelsPerPoint);
}

void CPdfreader::ZoomAround(double dFactor, QPointF ptAnchor)
{
    const double dOld = EffectiveZoom();
    if (dOld <= 0.0 || dFactor == dOld)
        return;
    QScrollBar* h = m_view->horizontalScrollBar();
    QScrollBar* v = m_view->verticalScrollBar();
    // The margins around the pages keep their size at every zoom.
    const QMargins margins = m_view->documentMargins();
    const QPointF edge(margins.left(), margins.top());
    const QPointF onPages = QPointF(h->value(), v->value()) + ptAnchor - edge;
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    m_view->setZoomFactor(dFactor);
    const QPointF target = edge + onPages * (dFactor / dOld) - ptAnchor;
    h->setValue(int(std::lround(target.x())));
    v->setValue(int(std::lround(target.y())));
}

bool CPdfreader::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_view->viewport()) {
        switch (pEvent->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: return OnTouch(pEvent);
        default: break;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

bool CPdfreader::OnTouch(QEvent* pEvent)
{
    using Step = platform::ui::CTouchGesture::Step;
    auto* touch = static_cast<QTouchEvent*>(pEvent);
    pEvent->accept();
    QScroller* scroller = QScroller::scroller(m_view->viewport());
    switch (m_touch->Feed(*touch)) {
    case Step::FingerDown:
        scroller->stop();
        m_aniFlick->stop();  // a finger on moving pages holds them
        m_ptDragStart = QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
        break;
    case Step::FingerMove: {
        // The pages follow the finger.
        const QPointF way = m_touch->Position() - m_touch->StartPosition();
        m_view->horizontalScrollBar()->setValue(m_ptDragStart.x() - int(std::lround(way.x())));
        m_view->verticalScrollBar()->setValue(m_ptDragStart.y() - int(std::lround(way.y())));
        break;
    }
    case Step::FingerUp: {
        const QPointF way = m_touch->Position() - m_touch->StartPosition();
        const bool fits = m_view->horizontalScrollBar()->maximum() == 0;
        const bool swipe = fits && std::abs(way.x()) >= kSwipeMinPx && std::abs(way.x()) > 2.0 * std::abs(way.y())
                           && m_touch->HeldMs() <= kSwipeMaxMs;
        if (!swipe) {
            // A flick: the pages go on the way the finger went and slow
            // down, at most two screens further.
            const QPointF speed = m_touch->Velocity();
            if (std::hypot(speed.x(), speed.y()) < kFlickMinSpeed)
                break;
            const QSizeF reach(2.0 * m_view->viewport()->width(), 2.0 * m_view->viewport()->height());
            const QPointF further(std::clamp(speed.x() * kFlickSeconds, -reach.width(), reach.width()),
                                  std::clamp(speed.y() * kFlickSeconds, -reach.height(), reach.height()));
            const QPointF from(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
            m_aniFlick->setStartValue(from);
            m_aniFlick->setEndValue(from - further);
            m_aniFlick->start();
            break;
        }
        // A quick sideways swipe turns the page.
        const int nPages = m_document ? m_document->pageCount() : 0;
        const int nPage = m_view->pageNavigator()->currentPage() + (way.x() < 0 ? 1 : -1);
        if (nPage >= 0 && nPage < nPages)
            m_view->pageNavigator()->jump(nPage, QPointF(), 0);
        break;
    }
    case Step::PinchBegin:
        scroller->stop();
        m_aniFlick->stop();
        m_dPinchStartZoom = EffectiveZoom();
        break;
    case Step::PinchMove: {
        const double dFactor =
            std::clamp(m_dPinchStartZoom * m_touch->Scale(), kPinchMinPercent / 100.0, kPinchMaxPercent / 100.0);
        if (m_touch->Scale() != 1.0)
            ZoomAround(dFactor, m_touch->Centre());
        break;
    }
    case Step::Cancel:
        scroller->stop();
        m_aniFlick->stop();
        break;
    case Step::PinchEnd:
    case Step::None: break;
    }
    return true;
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

}  // namespace viewers
