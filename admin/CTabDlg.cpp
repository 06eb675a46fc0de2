#include "admin/CTabDlg.h"

#include "admin/AdminUi.h"
#include "admin/CArticleDlg.h"
#include "admin/CPaperDlg.h"
#include "admin/CReadingPage.h"
#include "platform/ui/DialogUnits.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace admin {

namespace {

// Page templates 136 and 137: 316 x 183 dialog units.
constexpr int kPageWidth = 316;
constexpr int kPageHeight = 183;
// The whole sheet around a page: margins, the tab bar and the button row.
constexpr int kSheetWidth = kPageWidth + 16;
constexpr int kSheetHeight = kPageHeight + 52;

}  // namespace

CTabDlg::CTabDlg(QWidget* mainWindow, library::CKioskSettings* settings)
    : QDialog(mainWindow), m_pMainWnd(mainWindow), m_pSettings(settings)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("管理员控制台"));
    setAccessibleName(QStringLiteral("管理员控制台"));
    setModal(true);

    // Enlarged for a touch screen: about half the screen's width, and never
    // so little that a control is lower than a fingertip, as long as the
    // whole sheet (tabs, buttons and margins around the page) fits.
    const QFont font = admin::TemplateFont();
    const QRect base = platform::ui::DialogUnitsToPixels(QRect(0, 0, kPageWidth, kPageHeight), font);
    const QRect sheet = platform::ui::DialogUnitsToPixels(QRect(0, 0, kSheetWidth, kSheetHeight), font);
    const QScreen* screen =
        mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const double wanted =
        std::max(admin::TouchScale(font),
                 std::min({avail.width() * 0.50 / base.width(), avail.height() * 0.62 / base.height(), 2.5}));
    const double fits = std::min(avail.width() * 0.98 / sheet.width(), avail.height() * 0.98 / sheet.height());
    const double scale = std::max(1.0, std::min(wanted, fits));
    auto px = [&](const QRect& units) { return platform::ui::DialogUnitsToPixels(units, font, scale); };
    const int fontPx = std::max(12, int(px(QRect(0, 0, 50, 14)).height() * 0.42));
    setStyleSheet(admin::StyleSheet(fontPx));

    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(QStringLiteral("控制台页面"));
    m_pagePaper = new CPaperDlg(this, scale);
    m_pageArticle = new CArticleDlg(this, mainWindow, scale);
    m_tabs->addTab(m_pagePaper, QStringLiteral("综合信息"));
    m_tabs->addTab(m_pageArticle, QStringLiteral("其他信息"));
    m_tabs->addTab(new CReadingPage(this, scale), QStringLiteral("使用统计"));
    m_tabs->setCurrentIndex(0);

    // The sheet's size follows the page template.
    m_tabs->ensurePolished();
    m_tabs->tabBar()->ensurePolished();
    const QRect page = px(QRect(0, 0, kPageWidth, kPageHeight));
    const QRect margin = px(QRect(0, 0, 7, 7));
    const QRect button = px(QRect(0, 0, 50, 14));
    const int gap = px(QRect(0, 0, 6, 6)).width();
    const int tabBar = m_tabs->tabBar()->sizeHint().height();
    m_tabs->setGeometry(margin.width(), margin.height(), page.width() + 4, page.height() + tabBar + 4);
    const int width = m_tabs->geometry().right() + 1 + margin.width();
    const int buttonTop = m_tabs->geometry().bottom() + 1 + margin.height();
    setFixedSize(width, buttonTop + button.height() + margin.height());

    // Property sheet button row, right-aligned: OK, Cancel, Apply, Help.
    auto makeButton = [&](const QString& text, int id, int slot, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        b->setProperty("controlId", id);
        b->setAccessibleName(name);
        const int x = width - margin.width() - (4 - slot) * button.width() - (3 - slot) * gap;
        b->setGeometry(x, buttonTop, button.width(), button.height());
        return b;
    };
    m_btnOK = makeButton(QStringLiteral("确定"), 1, 0, QStringLiteral("确定"));
    m_btnCancel = makeButton(QStringLiteral("取消"), 2, 1, QStringLiteral("关闭"));
    m_btnApply = makeButton(QStringLiteral("应用"), 12321, 2, QStringLiteral("退出系统"));
    m_btnHelp = makeButton(QStringLiteral("帮助"), 9, 3, QStringLiteral("帮助"));

    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnApply, &QPushButton::clicked, this, &CTabDlg::OnApply);

    OnInitDialog();
}

CTabDlg::~CTabDlg() = default;

void CTabDlg::OnInitDialog()
{
    m_btnOK->hide();
    m_btnCancel->setText(QStringLiteral("关闭"));
    m_btnApply->setText(QStringLiteral("退出系统"));
    m_btnApply->setEnabled(true);
    m_btnHelp->hide();
    m_btnCancel->setGeometry(m_btnHelp->geometry());
}

void CTabDlg::OnApply()
{
    if (m_tabs->currentWidget() == m_pageArticle)
        m_pageArticle->ExitKiosk();
    else
        m_pagePaper->ExitKiosk();
}

bool CTabDlg::ExitKiosk()
{
    emit closeArWindow();
    close();
    if (m_pMainWnd)
        m_pMainWnd->close();
    return true;
}

}  // namespace admin
