#include "admin/CPaperDlg.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "admin/CTabDlg.h"
#include "library/KioskSettings.h"
#include "library/Catalogue.h"
#include "platform/profile/Profile.h"
#include "platform/ui/DialogUnits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace admin {

namespace {

const QString kAutoRun = QStringLiteral("AutoRun");
const QString kUsb = QStringLiteral("USB");
const QString kUnnet = QStringLiteral("UNNET");

// A check box's state as set.ini holds it: at most 3 characters, read as a
// decimal number (0 when it does not start with a digit).
int ReadState(const QString& section)
{
    const QString text = platform::profile::readString(section, section, QString(), 4, catalogue::SetIni());
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Whether `caption` comes back unchanged as a key of paper.ini. A "=" or a
// line break would split it, surrounding blanks are trimmed away, a leading
// "[" makes a section header and a leading ";" a comment: such a caption
// would be reported as added and never seen again.
bool StoresAsKey(const QString& caption)
{
    return !caption.contains(u'=') && !caption.contains(u'\n') && !caption.contains(u'\r')
           && caption == caption.trimmed() && !caption.startsWith(u'[') && !caption.startsWith(u';');
}

void WriteState(const QString& section, bool on)
{
    platform::profile::writeString(section, section, on ? QStringLiteral("1") : QStringLiteral("0"),
                                   catalogue::SetIni());
}

}  // namespace

CPaperDlg::CPaperDlg(CTabDlg* sheet, double scale)
    : m_sysLocations(platform::system_settings::DefaultLocations()), m_pSheet(sheet)
{
    setObjectName(QStringLiteral("page"));
    setAccessibleName(QStringLiteral("综合信息"));
    auto place = [scale](QWidget* w, const QRect& units, int id, const QString& name) {
        admin::PlaceControl(w, units, scale, id, name);
    };

    auto* group = new QGroupBox(QStringLiteral("添加报纸"), this);
    place(group, QRect(7, 7, 302, 169), 0, QStringLiteral("添加报纸"));

    auto* nameLabel = new QLabel(QStringLiteral("报纸名称："), this);
    place(nameLabel, QRect(10, 31, 41, 8).adjusted(0, -3, 6, 3), 0, QStringLiteral("报纸名称："));
    m_edtName = new QLineEdit(this);
    place(m_edtName, QRect(50, 26, 250, 14), 1017, QStringLiteral("报纸名称"));

    auto* urlLabel = new QLabel(QStringLiteral("报纸URL："), this);
    place(urlLabel, QRect(10, 51, 38, 8).adjusted(0, -3, 6, 3), 0, QStringLiteral("报纸URL："));
    m_edtUrl = new QLineEdit(this);
    place(m_edtUrl, QRect(50, 46, 250, 14), 1018, QStringLiteral("报纸URL"));

    m_chkAutoRun = new QCheckBox(QStringLiteral("开机自动启动"), this);
    place(m_chkAutoRun, QRect(10, 74, 80, 14), 1024, QStringLiteral("开机自动启动"));
    m_chkUsb = new QCheckBox(QStringLiteral("禁止使用usb存储器"), this);
    place(m_chkUsb, QRect(95, 74, 100, 14), 1027, QStringLiteral("禁止使用usb存储器"));
    m_chkOffline = new QCheckBox(QStringLiteral("离线浏览模式"), this);
    place(m_chkOffline, QRect(201, 74, 80, 14), 1029, QStringLiteral("离线浏览模式"));

    m_btnAdd = new QPushButton(QStringLiteral("添加"), this);
    place(m_btnAdd, QRect(137, 104, 50, 14), 1000, QStringLiteral("添加"));
    m_btnAdd->setAutoDefault(false);

    for (auto* label : {nameLabel, urlLabel})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Labels and fields are laid out after the group box, so they sit on it.
    group->lower();

    connect(m_btnAdd, &QPushButton::clicked, this, &CPaperDlg::OnAdd);
    connect(m_chkAutoRun, &QCheckBox::clicked, this, &CPaperDlg::OnAutoRun);
    connect(m_chkUsb, &QCheckBox::clicked, this, &CPaperDlg::OnUsb);
    connect(m_chkOffline, &QCheckBox::clicked, this, &CPaperDlg::OnOffline);
}

CPaperDlg::~CPaperDlg() = default;

QWidget* CPaperDlg::Control(int id) const
{
    return admin::FindControl(this, id);
}

void CPaperDlg::ReadSettings()
{
    m_chkAutoRun->setChecked(ReadState(kAutoRun) != 0);
    m_chkUsb->setChecked(ReadState(kUsb) != 0);
    m_chkOffline->setChecked(ReadState(kUnnet) != 0);
}

void CPaperDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ReadSettings();
}

void CPaperDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ReadSettings();
}

void CPaperDlg::OnAdd()
{
    const QString caption = m_edtName->text();
    const QString address = m_edtUrl->text();
    if (caption.isEmpty() || address.isEmpty()) {
        platform::ui::ShowMessage(this, QStringLiteral("报纸标题和URL都不能为空"));
        return;
    }
    if (!StoresAsKey(caption)) {
        platform::ui::ShowMessage(this,
                                  QStringLiteral("报纸名称不能包含“=”或换行，不能以“[”或“;”开头，首尾不能有空格"));
        return;
    }
    // A write that did not happen is not reported as done; the fields keep
    // their text so the administrator can try again.
    if (!platform::profile::writeString(catalogue::kPaperSection, caption, address, catalogue::PaperIni())) {
        platform::ui::ShowMessage(this, QStringLiteral("添加失败"));
        return;
    }
    m_edtName->clear();
    m_edtUrl->clear();
    platform::ui::ShowMessage(this, QStringLiteral("添加成功"));
}

void CPaperDlg::OnAutoRun(bool on)
{
    WriteState(kAutoRun, on);
    if (on) {
        if (!platform::system_settings::EnableAutostart(m_sysLocations))
            platform::ui::ShowMessage(this, QStringLiteral("设置开机启动失败"));
    } else if (!platform::system_settings::DisableAutostart(m_sysLocations)) {
        platform::ui::ShowMessage(this, QStringLiteral("取消开机启动失败"));
    }
}

void CPaperDlg::OnUsb(bool on)
{
    WriteState(kUsb, on);
    if (on) {
        if (!platform::system_settings::DisableUsbStorage(m_sysLocations))
            platform::ui::ShowMessage(this, QStringLiteral("禁用USB失败"));
    } else if (!platform::system_settings::EnableUsbStorage(m_sysLocations)) {
        platform::ui::ShowMessage(this, QStringLiteral("启用USB失败"));
    }
}

void CPaperDlg::OnOffline(bool on)
{
    WriteState(kUnnet, on);
    if (library::CKioskSettings* settings = m_pSheet ? m_pSheet->Settings() : nullptr)
        settings->SetOnline(!on);
}

bool CPaperDlg::ExitKiosk()
{
    return m_pSheet ? m_pSheet->ExitKiosk() : false;
}

}  // namespace admin
