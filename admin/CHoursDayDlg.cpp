#include "admin/CHoursDayDlg.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SkinColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace admin {

namespace {

constexpr int kStep = 15;

QString Clock(int minute)
{
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QChar(u'0')).arg(minute % 60, 2, 10, QChar(u'0'));
}

// Quarter hours from `first` to `last`, and `keep` where it falls between
// them (a time typed into the file by hand stays choosable).
void Fill(QComboBox* box, int first, int last, int keep)
{
    for (int m = first; m <= last; m += kStep) {
        if (keep > m - kStep && keep < m)
            box->addItem(Clock(keep), keep);
        box->addItem(Clock(m), m);
    }
    box->setCurrentIndex(std::max(0, box->findData(keep)));
}

}  // namespace

CHoursDayDlg::CHoursDayDlg(QWidget* parent, int weekday, const hours::DayHours& day, int fontPx) : QDialog(parent)
{
    const QString title = hours::COpeningHours::DayName(weekday) + QStringLiteral(" 开放时间");
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    setStyleSheet(
        admin::StyleSheet(fontPx)
        + QStringLiteral("QComboBox { background: %4; border: 2px solid %1; border-radius: 6px;"
                         " padding: 0 10px; min-height: %2px; color: %5; }"
                         "QComboBox QAbstractItemView { min-height: %3px; }")
              .arg(platform::ui::Css(platform::ui::Skin().brass))
              .arg(admin::kMinTouchPx + 4)
              .arg(admin::kMinTouchPx * 6)
              .arg(platform::ui::Css(platform::ui::Skin().field), platform::ui::Css(platform::ui::Skin().fieldText)));

    m_chkClosed = new QCheckBox(QStringLiteral("闭馆"), this);
    m_chkClosed->setAccessibleName(QStringLiteral("闭馆"));
    m_cmbOpen = new QComboBox(this);
    m_cmbOpen->setAccessibleName(QStringLiteral("开馆时间"));
    m_cmbClose = new QComboBox(this);
    m_cmbClose->setAccessibleName(QStringLiteral("闭馆时间"));
    const hours::DayHours shown = day.bClosed ? hours::DayHours{} : day;
    Fill(m_cmbOpen, 0, 24 * 60 - kStep, shown.nOpenMinute);
    Fill(m_cmbClose, kStep, 24 * 60, shown.nCloseMinute);

    m_btnOK = new QPushButton(QStringLiteral("确定"), this);
    m_btnOK->setAccessibleName(QStringLiteral("确定"));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    m_btnCancel->setAccessibleName(QStringLiteral("取消"));
    for (QPushButton* b : {m_btnOK, m_btnCancel})
        b->setMinimumSize(admin::kMinTouchPx * 3, admin::kMinTouchPx + 8);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(fontPx * 2, fontPx * 2, fontPx * 2, fontPx * 2);
    grid->setHorizontalSpacing(fontPx);
    grid->setVerticalSpacing(fontPx);
    grid->addWidget(m_chkClosed, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("开馆时间"), this), 1, 0);
    grid->addWidget(m_cmbOpen, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("闭馆时间"), this), 2, 0);
    grid->addWidget(m_cmbClose, 2, 1);
    grid->addWidget(m_btnOK, 3, 0);
    grid->addWidget(m_btnCancel, 3, 1);

    m_chkClosed->setChecked(day.bClosed);
    ShowClosed(day.bClosed);
    connect(m_chkClosed, &QCheckBox::toggled, this, &CHoursDayDlg::ShowClosed);
    connect(m_btnOK, &QPushButton::clicked, this, &CHoursDayDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CHoursDayDlg::~CHoursDayDlg() = default;

hours::DayHours CHoursDayDlg::Hours() const
{
    if (m_chkClosed->isChecked())
        return hours::DayHours{true, 0, 0};
    return hours::DayHours{false, m_cmbOpen->currentData().toInt(), m_cmbClose->currentData().toInt()};
}

void CHoursDayDlg::ShowClosed(bool closed)
{
    m_cmbOpen->setEnabled(!closed);
    m_cmbClose->setEnabled(!closed);
}

void CHoursDayDlg::OnOK()
{
    const hours::DayHours day = Hours();
    if (!day.bClosed && day.nCloseMinute <= day.nOpenMinute) {
        platform::ui::ShowMessage(this, QStringLiteral("闭馆时间应晚于开馆时间"));
        return;
    }
    accept();
}

}  // namespace admin
