#pragma once

#include "platform/system_settings/SystemSettings.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace admin {

class CTabDlg;

// The console's general settings page ("综合信息"): adds newspapers to
// paper.ini, and switches the start with the system, the USB storage lock
// and offline newspaper browsing, recording each switch in set.ini before
// the system is changed. The check boxes show set.ini, re-read whenever
// the page is shown or hidden.
class CPaperDlg final : public QWidget {
    Q_OBJECT
public:
    CPaperDlg(CTabDlg* sheet, double scale);
    ~CPaperDlg() override;

    void OnAdd();  // 1000 "添加"
    void OnAutoRun(bool on);  // 1024 "开机自动启动"
    void OnUsb(bool on);  // 1027 "禁止使用usb存储器"
    void OnOffline(bool on);  // 1029 "离线浏览模式"
    bool ExitKiosk();  // the page's apply handler

    // Sets the three check boxes from set.ini.
    void ReadSettings();

    QWidget* Control(int id) const;

    // Where the system settings are written; the running system unless a
    // test points it elsewhere.
    void SetSystemLocations(const platform::system_settings::Locations& locations) { m_sysLocations = locations; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CPaperDlg)

    QLineEdit* m_edtName = nullptr;  // 1017
    QLineEdit* m_edtUrl = nullptr;  // 1018
    QCheckBox* m_chkAutoRun = nullptr;  // 1024
    QCheckBox* m_chkUsb = nullptr;  // 1027
    QCheckBox* m_chkOffline = nullptr;  // 1029
    QPushButton* m_btnAdd = nullptr;  // 1000

    platform::system_settings::Locations m_sysLocations;

    CTabDlg* m_pSheet;
};

}  // namespace admin
