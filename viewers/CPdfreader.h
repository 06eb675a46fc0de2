#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;
class QVariantAnimation;

namespace platform::ui {
class CTouchGesture;
}

namespace viewers {

// The kiosk's PDF viewer: articles.
//
// A toolbar (zoom out, zoom in, fit width, page count) over a continuous page
// view. Fingers: a drag scrolls with momentum, a quick sideways swipe turns
// to the next or previous page (while the page fits the width), and two
// fingers zoom around the point between them, from kPinchMinPercent to
// kPinchMaxPercent. A long press or a two-finger tap does nothing. LoadFile may be called from any thread: the document
// is opened on the calling thread and handed to the view on the GUI thread. A file that cannot be opened leaves the
// viewer empty with a calm notice in its middle.
class CPdfreader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPdfreader)
public:
    static constexpr int IDC = 1015;

    explicit CPdfreader(QWidget* pParent = nullptr);
    ~CPdfreader() override;

    // The path of the document shown; empty when none is. GUI thread only.
    QString src() const;
    // Opens the PDF file strPath and shows it. Returns whether it could be
    // opened. From the GUI thread the document is shown before the return;
    // from another thread it is shown shortly after, by the GUI thread's event
    // loop (DocumentShown tells when). The viewer must outlive the call
    // itself; it may be destroyed before the document arrives. An empty path
    // empties the viewer.
    bool LoadFile(const QString& strPath);
    // Shows or hides the toolbar. GUI thread only.
    void setShowToolbar(bool bShow);
    // Zooms to fPercent per cent (100 = actual size). GUI thread only.
    void setZoom(float fPercent);
    // The viewer as it starts: empty (a document still loading never
    // arrives), fitted to its width, the next document at its first page.
    // GUI thread only.
    void ResetView();

    static constexpr double kPinchMinPercent = 50.0;
    static constexpr double kPinchMaxPercent = 400.0;
    // A swipe turns the page when the finger went at least this far sideways
    // (pixels), mostly sideways, within kSwipeMaxMs.
    static constexpr double kSwipeMinPx = 80.0;
    static constexpr qint64 kSwipeMaxMs = 500;
    // A finger lifted faster than this (pixels a second) flicks the pages
    // on for kFlickMs, as far as it would go in kFlickSeconds.
    static constexpr double kFlickMinSpeed = 300.0;
    static constexpr double kFlickSeconds = 0.4;
    static constexpr int kFlickMs = 900;

    // The zoom the pages are drawn at (1 = actual size), also while they
    // are fitted to the width.
    double EffectiveZoom() const;

    QPdfView* view() const { return m_view; }
    // The notice shown in place of a document that could not be opened.
    QLabel* notice() const { return m_stcNotice; }
    QPdfDocument* document() const { return m_document.get(); }

Q_SIGNALS:
    // The outcome of a LoadFile has reached the view.
    void DocumentShown(const QString& strPath, bool bOk);

private:
    struct Handover;
    void Adopt(std::unique_ptr<QPdfDocument> document, const QString& strPath, bool bOk);
    void UpdatePageLabel();
    void PlaceNotice();
    // The viewport's touches: one finger scrolls or swipes, two zoom.
    bool OnTouch(QEvent* pEvent);
    // Zooms to dFactor keeping the document point under ptAnchor (viewport
    // coordinates) where it is.
    void ZoomAround(double dFactor, QPointF ptAnchor);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // Shared with loader threads so a late document finds out whether its
    // viewer still exists. Its owner pointer is read and cleared on the GUI
    // thread only.
    std::shared_ptr<Handover> m_handover;
    QWidget* m_toolbar = nullptr;
    QLabel* m_stcPages = nullptr;
    QLabel* m_stcNotice = nullptr;
    QPdfView* m_view = nullptr;
    std::unique_ptr<QPdfDocument> m_document;  // never parented to the view
    QString m_strSrc;
    std::unique_ptr<platform::ui::CTouchGesture> m_touch;
    double m_dPinchStartZoom = 1.0;
    QVariantAnimation* m_aniFlick = nullptr;  // a flick's run-out; owned by this
    QPoint m_ptDragStart;  // the scroll bars' values when the finger went down
};

}  // namespace viewers
