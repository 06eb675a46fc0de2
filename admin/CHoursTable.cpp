#include "admin/CHoursTable.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "admin/CHoursDayDlg.h"
#include "hours/OpeningHours.h"
#include "library/Catalogue.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

namespace admin {

CHoursTable::CHoursTable(QWidget* parent, int fontPx) : QGroupBox(QStringLiteral("开放时间"), parent), m_nFontPx(fontPx)
{
    setAccessibleName(QStringLiteral("开放时间"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(fontPx / 2, fontPx, fontPx / 2, fontPx / 3);
    row->setSpacing(fontPx / 3);
    for (int d = 1; d <= 7; ++d) {
        auto* b = new QPushButton(this);
        b->setAutoDefault(false);
        b->setMinimumHeight(admin::kMinTouchPx);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Two lines in a narrow cell: the hours a little smaller than the
        // page's text, never below what reads at arm's length.
        b->setStyleSheet(
            QStringLiteral("QPushButton { font-size: %1px; padding: 0 2px; }").arg(std::max(16, fontPx * 9 / 10)));
        row->addWidget(b);
        m_arrDays[size_t(d - 1)] = b;
        connect(b, &QPushButton::clicked, this, [this, d] { OnDay(d); });
    }
    m_fnEditor = [this](int weekday, const hours::DayHours& day) -> std::optional<hours::DayHours> {
        CHoursDayDlg editor(this, weekday, day, m_nFontPx);
        if (editor.exec() != QDialog::Accepted)
            return std::nullopt;
        return editor.Hours();
    };
    Reload();
}

CHoursTable::~CHoursTable() = default;

QPushButton* CHoursTable::DayButton(int weekday) const
{
    return weekday >= 1 && weekday <= 7 ? m_arrDays[size_t(weekday - 1)] : nullptr;
}

void CHoursTable::Reload()
{
    const hours::COpeningHours week = hours::COpeningHours::Read(catalogue::SetIni());
    for (int d = 1; d <= 7; ++d) {
        const QString name = hours::COpeningHours::DayName(d);
        const QString value = hours::COpeningHours::DisplayDay(week.Day(d));
        m_arrDays[size_t(d - 1)]->setText(name + u'\n' + value);
        m_arrDays[size_t(d - 1)]->setAccessibleName(name + u' ' + value);
    }
}

void CHoursTable::OnDay(int weekday)
{
    const hours::COpeningHours week = hours::COpeningHours::Read(catalogue::SetIni());
    const std::optional<hours::DayHours> day = m_fnEditor ? m_fnEditor(weekday, week.Day(weekday)) : std::nullopt;
    if (!day)
        return;
    if (!hours::COpeningHours::WriteDay(catalogue::SetIni(), weekday, *day))
        platform::ui::ShowMessage(this, QStringLiteral("保存开放时间失败"));
    Reload();
}

}  // namespace admin
