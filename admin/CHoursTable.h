#pragma once

#include "hours/OpeningHours.h"

#include <QGroupBox>

#include <array>
#include <functional>
#include <optional>

class QPushButton;

namespace admin {

// The opening hours on the console: a row of seven days, each showing its
// hours ("09:00–20:00" or "闭馆"); a tap on a day opens its editor, and a
// confirmed change is written to set.ini at once. Days without a line in
// the file show as open all day, as the kiosk reads them.
class CHoursTable final : public QGroupBox {
    Q_OBJECT
public:
    CHoursTable(QWidget* parent, int fontPx);
    ~CHoursTable() override;

    // Reads set.ini afresh into the seven days.
    void Reload();
    // The button of `weekday` (1 Monday … 7 Sunday).
    QPushButton* DayButton(int weekday) const;

    // The day editor: given the day and its hours, returns the new hours,
    // or nothing when cancelled. Defaults to CHoursDayDlg; tests put their
    // own editor here.
    using DayEditor = std::function<std::optional<hours::DayHours>(int weekday, const hours::DayHours& day)>;
    void SetDayEditor(DayEditor editor) { m_fnEditor = std::move(editor); }

private:
    Q_DISABLE_COPY_MOVE(CHoursTable)

    void OnDay(int weekday);

    std::array<QPushButton*, 7> m_arrDays{};
    DayEditor m_fnEditor;
    int m_nFontPx;
};

}  // namespace admin
