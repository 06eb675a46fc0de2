#pragma once

#include "hours/OpeningHours.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace admin {

// One day's opening hours on the console, for a finger: "闭馆" for a day
// without opening, or the opening and closing time in quarter hours.
// 确定 checks that the library closes after it opens.
class CHoursDayDlg final : public QDialog {
    Q_OBJECT
public:
    CHoursDayDlg(QWidget* parent, int weekday, const hours::DayHours& day, int fontPx);
    ~CHoursDayDlg() override;

    // The hours as the dialog now shows them.
    hours::DayHours Hours() const;

private:
    Q_DISABLE_COPY_MOVE(CHoursDayDlg)

    void OnOK();
    void ShowClosed(bool closed);

    QCheckBox* m_chkClosed = nullptr;
    QComboBox* m_cmbOpen = nullptr;
    QComboBox* m_cmbClose = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

}  // namespace admin
