#include "shell/CFolivarDlg.h"

#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "shell/CAccessButton.h"
#include "shell/CAccessPanel.h"
#include "speech/CSpeaker.h"
#include "speech/SpeechLog.h"

#include "platform/ui/CButtonST.h"
#include "platform/ui/SkinColours.h"
#include "resources/Skin.h"
#include "resources/resource.h"
#include "video/CMySliderControl.h"
#include "video/CVideoFullScreen.h"
#include "video/CVideoView.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"
#include "wall/CWallHost.h"

#include <QAbstractSlider>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSelection>
#include <QPdfView>
#include <QPushButton>
#include <QWebEnginePage>
#include <QStyledItemDelegate>
#include <QTreeWidgetItem>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace shell {

// Two modes a visitor switches for themselves: large text with high
// contrast, and read-aloud, where touching a control first says what it is
// and only a second touch uses it. Both end with the visitor.

namespace {

// The "无障碍" button: square, at least a fingertip and a sticker wide.
constexpr int kAccessButtonPx = 72;
// A second touch on the same thing within this time uses it.
constexpr int kSecondTouchMs = 3000;

// Large text: the web's zoom, and the glyph size in pixels for a screen
// `height` pixels high: CJK glyphs of at least 25 pixels at 1080 lines and 20
// at 768 (a glyph's ink is about 0.85 of the font's pixel size).
constexpr int kLargeZoomPercent = 150;
int LargePx(int height)
{
    return std::max(26, height * 32 / 1080);
}
// Rows and buttons a finger finds without looking closely.
int LargeTarget(int px)
{
    return std::max(64, px * 2);
}

// The tree's own row painting with taller rows.
class CTallRows final : public QAbstractItemDelegate {
public:
    CTallRows(QAbstractItemDelegate* base, int height, QObject* parent)
        : QAbstractItemDelegate(parent), m_base(base), m_nHeight(height)
    {
    }
    QAbstractItemDelegate* Base() const { return m_base; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_base->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = m_base->sizeHint(option, index);
        size.setHeight(m_nHeight);
        return size;
    }

private:
    QAbstractItemDelegate* m_base;  // the tree's own delegate, owned by the tree
    int m_nHeight;
};

// A band button in high contrast: its caption large, white on black in a
// white frame; yellow with black text while pressed.
QPixmap CaptionTile(const QString& caption, QSize size, int px, bool pressed)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
    const QColor fill(pressed ? skin.brass : skin.band);
    const QColor ink(pressed ? skin.buttonTextIn : skin.buttonTextOut);
    p.setPen(QPen(pressed ? fill : ink, 3));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(pm.rect()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(pm.rect(), Qt::AlignCenter, caption);
    return pm;
}

// The video volume slider's position (hundredths of a decibel, -1000 to 0)
// as an amplitude factor, as the video engine takes it: speech comes out
// as loud as the film.
double VolumeFactor(int position)
{
    return std::pow(10.0, std::clamp(position, -1000, 0) / 2000.0);
}

// The page's main text: an article or main element where the page marks
// one, else its whole body.
const char* const kMainTextScript =
    "(function(){var m=document.querySelector('article,main,[role=main]')||document.body;"
    "return [document.title, m ? m.innerText : ''];})()";

// What a tree row is, said after its name.
QString RowKind(int category, const QTreeWidgetItem* item)
{
    if (item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
        return QStringLiteral("文件夹");
    switch (category) {
    case CAT_PAPER: return QStringLiteral("报纸");
    case CAT_ARTICLE: return QStringLiteral("文章");
    case CAT_VIDEO: return QStringLiteral("视频");
    case CAT_PICTURE: return QStringLiteral("相册");
    case CAT_FLASH: return QStringLiteral("动画");
    default: return QString();
    }
}

// The control a touch on `w` uses: the button or slider it lies on.
QWidget* TouchedControl(QWidget* w, const QWidget* window)
{
    for (; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w))
            return w;
    }
    return nullptr;
}

}  // namespace

void CFolivarDlg::CreateAccessControls()
{
    m_speaker = std::make_unique<speech::CSpeaker>();
    m_btnAccess = new CAccessButton(this);
    m_dlgAccess = new CAccessPanel(this);
    // The video and the wall are native windows that cover every plain
    // child in full view; as native windows of their own, raised, the
    // button, its panel and the "朗读" control stay above them.
    m_btnAccess->setAttribute(Qt::WA_NativeWindow);
    m_dlgAccess->setAttribute(Qt::WA_NativeWindow);
    connect(m_btnAccess, &QAbstractButton::clicked, this, [this] {
        if (m_dlgAccess->isVisible()) {
            m_dlgAccess->hide();
            return;
        }
        m_speaker->Check();
        m_dlgAccess->SetModes(m_bLargeText, m_bReadAloud);
        m_dlgAccess->PlaceAbove(m_btnAccess->geometry(), height());
        m_dlgAccess->show();
        m_dlgAccess->raise();
    });
    connect(m_browser, &viewers::CExplorer::ProgressChange, this, &CFolivarDlg::KeepLargeZoom);
    connect(m_pdf, &viewers::CPdfreader::DocumentShown, this, [this] { KeepPdfWide(true); });
    connect(m_video->Volume(), &video::CMySliderControl::HScroll, this,
            [this](video::CMySliderControl*, int, int position) { m_speaker->SetVolume(VolumeFactor(position)); });
    m_speaker->SetVolume(VolumeFactor(m_video->Volume()->GetPos()));
    m_btnReadContent = new QPushButton(QStringLiteral("朗读"), this);
    m_btnReadContent->setObjectName(QStringLiteral("readContent"));
    m_btnReadContent->setAccessibleName(QStringLiteral("朗读"));
    m_btnReadContent->setFocusPolicy(Qt::NoFocus);
    m_btnReadContent->setAttribute(Qt::WA_NativeWindow);
    {
        using platform::ui::Css;
        const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
        m_btnReadContent->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 3px solid %1; border-radius: 10px; }"
                           "QPushButton:pressed { color: %3; background: %4; }")
                .arg(Css(skin.panelText), Css(skin.panel), Css(skin.buttonTextIn), Css(skin.panelButtonPressed)));
    }
    m_btnReadContent->hide();
    connect(m_btnReadContent, &QPushButton::clicked, this, &CFolivarDlg::ReadContent);
    connect(m_btnAccess, &CAccessButton::longPressed, this, [this] { SetReadAloud(!m_bReadAloud); });
    connect(m_dlgAccess, &CAccessPanel::largeTextToggled, this, &CFolivarDlg::SetLargeText);
    connect(m_dlgAccess, &CAccessPanel::readAloudToggled, this, &CFolivarDlg::SetReadAloud);
    connect(m_dlgAccess, &CAccessPanel::closeRequested, m_dlgAccess, &QWidget::hide);
    connect(m_speaker.get(), &speech::CSpeaker::availabilityChanged, this, [this](bool available) {
        m_dlgAccess->SetReadAloudAvailable(available);
        if (!available && m_bReadAloud) {
            m_bReadAloud = false;
            m_dlgAccess->SetModes(m_bLargeText, false);
        }
    });
}

void CFolivarDlg::PlaceAccessControls(const MainLayout& layout)
{
    // Below the tree's right end, in the band's own height: a place no
    // category, viewer or full view ever moves, so a sticker beside it stays
    // right; clear of the motto the skin paints at the band's left.
    const int s = kAccessButtonPx;
    const int left = layout.tree.left + std::max(0, layout.tree.width() - s - 12);
    const int top = layout.tree.bottom + std::max(0, (layout.bandHeight - s) / 2);
    m_btnAccess->setGeometry(left, top, s, s);
    m_btnAccess->raise();

    if (m_bLargeText) {
        // The band's buttons grow around their places, their captions drawn
        // large instead of the skin's small pictures.
        const int px = LargePx(height());
        const QSize tile(std::min(layout.slotWidth - 8, px * 4), std::min(layout.bandHeight - 8, LargeTarget(px)));
        for (const ButtonSlot& slot : layout.buttons) {
            platform::ui::CButtonST* b = Button(slot.id);
            if (!b || tile.isEmpty())
                continue;
            if (b->BitmapOut().size() != tile) {
                b->SetBitmaps(CaptionTile(b->accessibleName(), tile, px, true),
                              CaptionTile(b->accessibleName(), tile, px, false));
            }
            const QPoint c = slot.rect.toQRect().center();
            b->setGeometry(QRect(QPoint(c.x() - tile.width() / 2, c.y() - tile.height() / 2), tile));
        }
    }
    if (m_dlgAccess->isVisible())
        m_dlgAccess->PlaceAbove(m_btnAccess->geometry(), height());
    // The viewers' "朗读" control: in the view's upper right corner, above
    // whatever viewer is shown.
    const int px = LargePx(height());
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(true);
    m_btnReadContent->setFont(f);
    const QSize readSize(px * 4, LargeTarget(px));
    m_btnReadContent->setGeometry(
        QRect(QPoint(m_rcView.right() - 16 - readSize.width(), m_rcView.top() + 16), readSize));
    m_btnReadContent->setVisible(m_bReadAloud);
    m_btnReadContent->raise();
}

void CFolivarDlg::SetReadAloud(bool on)
{
    if (on && m_speaker->State() == speech::SpeechState::Unavailable) {
        m_dlgAccess->SetModes(m_bLargeText, false);
        return;
    }
    m_bReadAloud = on;
    m_pArmedItem = nullptr;
    m_dlgAccess->SetModes(m_bLargeText, m_bReadAloud);
    m_btnReadContent->setVisible(on);
    m_btnReadContent->raise();
    m_speaker->Say(on ? QStringLiteral("朗读已打开") : QStringLiteral("朗读已关闭"));
}

void CFolivarDlg::SetLargeText(bool on)
{
    m_bLargeText = on;
    m_dlgAccess->SetModes(m_bLargeText, m_bReadAloud);
    const int px = LargePx(height());
    if (on) {
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(px);
        m_tree->setFont(f);
        m_tree->setIconSize(QSize(px * 3 / 2, px * 3 / 2));
        if (!dynamic_cast<CTallRows*>(m_tree->itemDelegate()))
            m_tree->setItemDelegate(new CTallRows(m_tree->itemDelegate(), LargeTarget(px), m_tree));
    } else {
        m_tree->setFont(QFont());  // the window's font again
        m_tree->setIconSize(QSize(32, 32));
        if (auto* tall = dynamic_cast<CTallRows*>(m_tree->itemDelegate())) {
            m_tree->setItemDelegate(tall->Base());
            tall->deleteLater();
        }
    }
    m_browser->ExecWB(viewers::CExplorer::OLECMDID_OPTICAL_ZOOM, 0, QVariant(on ? kLargeZoomPercent : 100));
    m_video->SetLargeText(on ? px : 0, LargeTarget(px));
    m_wall->SetPicturesLarge(on);
    if (!on) {
        // The skin's pictures again, on the band and over the view.
        for (const ButtonSpec& spec : MainButtons()) {
            if (spec.band >= 0 || spec.id == IDC_BACK || spec.id == IDC_FORWARD || spec.id == IDC_ACTUALSIZE)
                Button(spec.id)->SetBitmaps(resources::Bitmap(spec.bmpHover), resources::Bitmap(spec.bmpNormal));
        }
        if (m_bFullView)
            Button(IDC_FULLVIEW)
                ->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_ON_HOVER), resources::Bitmap(IDB_FULLVIEW_ON_NORMAL));
        else
            Button(IDC_FULLVIEW)
                ->SetBitmaps(resources::Bitmap(IDB_FULLVIEW_HOVER), resources::Bitmap(IDB_FULLVIEW_NORMAL));
        if (m_video->FullScreenWindow())
            m_video->FullScreenWindow()->SetButtonBitmaps({}, {});
    }
    LayoutControls();
    KeepPdfWide(false);
    update();
}

int CFolivarDlg::LargeTextPx() const
{
    return m_bLargeText ? LargePx(height()) : 0;
}

void CFolivarDlg::PlaceLargeOverlays(ViewerMode mode)
{
    if (!m_bLargeText)
        return;
    const int px = LargePx(height());
    const QSize wide(px * 5, LargeTarget(px));  // "实际大小", "退出全屏"
    const QSize narrow(px * 3, LargeTarget(px));  // "后退", "前进"
    // Low in the view's corner: above the bottom edge by less than the
    // strip the wall leaves free, so the wall never covers it.
    const EdgeRect v = EdgeRect::fromQRect(m_rcView);
    const EdgeRect n{v.right - 20 - wide.width(), v.bottom - 8 - wide.height(), v.right - 20, v.bottom - 8};
    const EdgeRect f{n.left - 10 - narrow.width(), n.top, n.left - 10, n.bottom};
    const EdgeRect k{f.left - 10 - narrow.width(), n.top, f.left - 10, n.bottom};
    const EdgeRect a{v.left + 20, n.top, v.left + 20 + wide.width(), n.bottom};
    switch (mode) {
    case VIEW_BROWSER:
        PlaceOverlay(Button(IDC_FULLVIEW), m_browser, n);
        PlaceOverlay(Button(IDC_BACK), m_browser, k);
        PlaceOverlay(Button(IDC_FORWARD), m_browser, f);
        PlaceOverlay(Button(IDC_ACTUALSIZE), m_browser, a);
        break;
    case VIEW_PDF:
        PlaceOverlay(Button(IDC_FULLVIEW), m_pdf, n);
        PlaceOverlay(Button(IDC_ACTUALSIZE), m_pdf, a);
        break;
    case VIEW_WALL:
    case VIEW_FLASH: PlaceOverlay(Button(IDC_FULLVIEW), this, n); break;
    default: break;  // the video places the full-view button in its own row
    }
    for (int id : {IDC_FULLVIEW, IDC_BACK, IDC_FORWARD, IDC_ACTUALSIZE}) {
        platform::ui::CButtonST* b = Button(id);
        if (!b->size().isEmpty())
            b->SetBitmaps(CaptionTile(b->accessibleName(), b->size(), px, true),
                          CaptionTile(b->accessibleName(), b->size(), px, false));
    }
    if (video::CVideoFullScreen* full = m_video->FullScreenWindow()) {
        const QString leave = QStringLiteral("退出全屏");
        full->SetButtonBitmaps(CaptionTile(leave, wide, px, true), CaptionTile(leave, wide, px, false));
    }
}

void CFolivarDlg::KeepPdfWide(bool newDocument)
{
    if (!m_bLargeText)
        return;
    QPdfView* view = m_pdf->view();
    if (view->zoomMode() == QPdfView::ZoomMode::FitToWidth)
        return;
    const double before = m_pdf->EffectiveZoom();
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // A visitor's own larger zoom of the article shown stays.
    if (!newDocument && before > m_pdf->EffectiveZoom())
        m_pdf->setZoom(float(before * 100.0));
}

void CFolivarDlg::KeepLargeZoom()
{
    // A new page starts at the web engine's own zoom.
    if (m_bLargeText && m_browser->view() && !qFuzzyCompare(m_browser->view()->zoomFactor(), kLargeZoomPercent / 100.0))
        m_browser->ExecWB(viewers::CExplorer::OLECMDID_OPTICAL_ZOOM, 0, QVariant(kLargeZoomPercent));
}

void CFolivarDlg::ResetAccessModes()
{
    m_speaker->Stop();
    m_bReadAloud = false;
    m_btnReadContent->hide();
    m_speaker->SetVolume(VolumeFactor(m_video->Volume()->GetPos()));
    m_pArmedItem = nullptr;
    m_pSwallowRelease = nullptr;
    if (m_bLargeText)
        SetLargeText(false);
    m_dlgAccess->SetModes(false, false);
    m_dlgAccess->hide();
}

bool CFolivarDlg::ExploreByTouch(QObject* target, QEvent* event)
{
    if (!m_bReadAloud || !m_speaker)
        return false;
    const QEvent::Type type = event->type();
    auto* widget = qobject_cast<QWidget*>(target);
    if (type == QEvent::MouseButtonRelease) {
        if (!m_pSwallowRelease || widget != m_pSwallowRelease)
            return false;
        m_pSwallowRelease = nullptr;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setDown(false);
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !widget
        || (widget != this && !isAncestorOf(widget)))
        return false;

    const void* item = nullptr;
    QString strSay;
    if (widget == m_tree->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (QTreeWidgetItem* row = m_tree->ItemAtRow(at)) {
            item = row;
            const QString kind = RowKind(m_nCategory, row);
            strSay = kind.isEmpty() ? row->text(0) : row->text(0) + QStringLiteral("，") + kind;
        }
    } else if (QWidget* control = TouchedControl(widget, this)) {
        if (control->isEnabled() && !control->accessibleName().isEmpty()) {
            item = control;
            strSay = control->accessibleName();
        }
    }
    if (!item) {
        // The page, the article, the wall: touched as usual, and the speech
        // stops for it.
        m_speaker->Stop();
        m_pArmedItem = nullptr;
        return false;
    }
    if (item == m_pArmedItem && m_tmArmed.elapsed() <= kSecondTouchMs) {
        m_pArmedItem = nullptr;
        m_speaker->Stop();
        return false;
    }
    m_pArmedItem = item;
    m_tmArmed.start();
    m_speaker->Say(strSay);
    m_pSwallowRelease = widget;
    // The "无障碍" button still takes the press, so holding it turns
    // read-aloud off; only its release (the click) is held back.
    return widget != m_btnAccess;
}

void CFolivarDlg::AnnounceOpened(const QTreeWidgetItem* item)
{
    if (m_bReadAloud && RowKind(m_nCategory, item) != QStringLiteral("文件夹"))
        m_speaker->Say(item->text(0));
}

void CFolivarDlg::ReadContent()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    const QString strTitle = item ? item->text(0) : QString();
    switch (m_nCategory) {
    case CAT_PAPER: {
        QPointer<CFolivarDlg> self(this);
        QWebEnginePage* page = m_browser->view()->page();
        page->runJavaScript(QString::fromLatin1(kMainTextScript), [self](const QVariant& v) {
            if (!self || !self->m_bReadAloud)
                return;
            const QStringList parts = v.toStringList();
            const QString title = parts.value(0).simplified();
            const QString text = parts.value(1).simplified();
            if (text.isEmpty() && title.isEmpty()) {
                self->m_speaker->Say(QStringLiteral("此页没有文字"));
                return;
            }
            self->m_speaker->Say(title + QStringLiteral("。") + text,
                                 QStringLiteral("网页正文（%1 字）").arg(text.size()));
        });
        break;
    }
    case CAT_ARTICLE: {
        QPdfDocument* doc = m_pdf->document();
        if (!doc || doc->pageCount() <= 0) {
            m_speaker->Say(QStringLiteral("没有打开的文章"));
            break;
        }
        const int page = m_pdf->view()->pageNavigator()->currentPage();
        const QString text = doc->getAllText(page).text().simplified();
        if (text.isEmpty()) {
            m_speaker->Say(QStringLiteral("第%1页没有文字").arg(page + 1));
            break;
        }
        m_speaker->Say(text, QStringLiteral("文章第%1页（%2 字）").arg(page + 1).arg(text.size()));
        break;
    }
    case CAT_VIDEO: {
        const int seconds = m_video->Position()->GetRangeMax();
        if (strTitle.isEmpty() || seconds <= 0) {
            m_speaker->Say(QStringLiteral("没有播放的视频"));
            break;
        }
        const QString length = seconds >= 60 ? QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60)
                                             : QStringLiteral("%1秒").arg(seconds);
        m_speaker->Say(QStringLiteral("%1，时长%2").arg(strTitle, length));
        break;
    }
    case CAT_PICTURE: {
        const unsigned count = m_wall->PicturesOnScreen();
        if (strTitle.isEmpty() || !m_wall->AlbumOnScreen()) {
            m_speaker->Say(QStringLiteral("没有打开的相册"));
            break;
        }
        m_speaker->Say(QStringLiteral("相册%1，共%2张图片").arg(strTitle).arg(count));
        break;
    }
    default: break;
    }
}

}  // namespace shell
