/*
 * Builds the upload page in code and copies chosen folders into the content storage. A choose
 * button runs the picker through Choose, which keeps the path in a member string and shows it in a
 * read-only field; OnUpload later works from the strings, not from the fields. It then sends the
 * main window a refresh event and empties strings and fields for the next round. On a station with
 * a configured central source the buttons are disabled and OnUpload returns at once.
 */
#include "admin/CArticleDlg.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "admin/CFolderChooser.h"
#include "admin/CHoursTable.h"
#include "admin/CTabDlg.h"
#include "library/CDirectry.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/DialogUnits.h"
#include "resources/resource.h"
#include "sync/SyncConfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace admin {

namespace {

const QString kPickerTitle = QStringLiteral("选择一个目录，点击确定完成选择");
const QString kCentralContent =
    QStringLiteral("本机内容由中心内容源统一同步，不接受上传。请在中心内容源中添加或更改内容。");

// A cancelled chooser gives an empty string, which OnUpload takes as no folder for that category.
QString PlatformPicker(QWidget* parent, const QString& title)
{
    CFolderChooser chooser(parent, title, CFolderChooser::DefaultStart());
    return chooser.exec() == QDialog::Accepted ? chooser.Folder() : QString();
}

}  // namespace

CArticleDlg::CArticleDlg(CTabDlg* sheet, QWidget* mainWindow, double scale)
    : m_pSheet(sheet), m_pMainWnd(mainWindow), m_fnPicker(PlatformPicker)
{
    // Matches the QWidget#page selector of admin::StyleSheet, which gives the page its background.
    setObjectName(QStringLiteral("page"));
    setAccessibleName(QStringLiteral("其他信息"));
    auto place = [scale](QWidget* w, const QRect& units, int id, const QString& name) {
        admin::PlaceControl(w, units, scale, id, name);
    };

    const struct {
        const char16_t* label;
        const char16_t* field;
        const char16_t* button;
        int top;
    } rows[3] = {
        {u"文章信息：", u"文章目录", u"选择文章目录", 22},
        {u"影音信息：", u"影音目录", u"选择影音目录", 46},
        {u"图片信息：", u"图片目录", u"选择图片目录", 70},
    };
    // Addresses of the member pointers, so that one loop can create each row and still fill the
    // named members.
    QLineEdit** fields[3] = {&m_edtArticle, &m_edtVideo, &m_edtPicture};
    QPushButton** buttons[3] = {&m_btnArticle, &m_btnVideo, &m_btnPicture};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf16(rows[i].label), this);
        // One unit lower and two units less high than the field, the label is centred on its row:
        // 23 to 35 within 22 to 36 for the first.
        place(label, QRect(13, rows[i].top + 1, 41, 12), 0, QString::fromUtf16(rows[i].label));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* field = new QLineEdit(this);
        // The field only shows the chosen folder; what is copied is set by
        // the choose button alone, so typing is not offered.
        field->setReadOnly(true);
        // Rows 0 to 2 give the fields ids 1017 to 1019 and the buttons 1000 to 1002, the numbers
        // Control looks up.
        place(field, QRect(51, rows[i].top, 189, 14), 1017 + i, QString::fromUtf16(rows[i].field));
        *fields[i] = field;
        auto* button = new QPushButton(QStringLiteral("选择目录"), this);
        // Push buttons inside a dialog are auto-default unless told otherwise, and Enter could
        // then press one.
        button->setAutoDefault(false);
        place(button, QRect(252, rows[i].top - (i == 2 ? 1 : 0), 50, 14), 1000 + i, QString::fromUtf16(rows[i].button));
        *buttons[i] = button;
    }
    m_btnUpload = new QPushButton(QStringLiteral("开始上传"), this);
    m_btnUpload->setAutoDefault(false);
    place(m_btnUpload, QRect(133, 125, 50, 14), 1022, QStringLiteral("开始上传"));

    // The library's opening hours, under the upload rows.
    const int fontPx = std::max(
        12, int(platform::ui::DialogUnitsToPixels(QRect(0, 0, 50, 14), admin::TemplateFont(), scale).height() * 0.42));
    // The text takes 42 % of the height of a 14-unit control, but at least 12 pixels: a control 42
    // pixels high gives int(17.64) = 17.
    place(new CHoursTable(this, fontPx), QRect(7, 141, 302, 40), 0, QStringLiteral("开放时间"));

    // A station that takes its content from the central source would lose
    // an upload at the next sync, so the page says so and offers none.
    if (contentsync::settings::SyncConfigured()) {
        m_bCentralContent = true;
        auto* note = new QLabel(kCentralContent, this);
        note->setWordWrap(true);
        place(note, QRect(13, 90, 289, 30), 0, kCentralContent);
        // OnUpload tests the flag as well, because it is public and can be called without the
        // button.
        for (QPushButton* button : {m_btnArticle, m_btnVideo, m_btnPicture, m_btnUpload})
            button->setEnabled(false);
    }

    connect(m_btnArticle, &QPushButton::clicked, this, &CArticleDlg::OnChooseArticle);
    connect(m_btnVideo, &QPushButton::clicked, this, &CArticleDlg::OnChooseVideo);
    connect(m_btnPicture, &QPushButton::clicked, this, &CArticleDlg::OnChoosePicture);
    connect(m_btnUpload, &QPushButton::clicked, this, &CArticleDlg::OnUpload);
}

CArticleDlg::~CArticleDlg() = default;

QWidget* CArticleDlg::Control(int id) const
{
    return admin::FindControl(this, id);
}

QString CArticleDlg::BrowseFolder(const QString& title)
{
    // Calling an empty std::function would throw, so a missing picker counts as a cancelled
    // choice.
    return m_fnPicker ? m_fnPicker(this, title) : QString();
}

void CArticleDlg::Choose(QString& member, QLineEdit* field)
{
    // The member is overwritten at once, so cancelling the picker also drops an earlier choice.
    // The test below covers the whole path, not just its last folder: /media/usb/v1.2 has its dot
    // at index 13 and is refused, while a path without a dot gives -1 and passes.
    member = BrowseFolder(kPickerTitle);
    if (member.indexOf(u'.') > 0) {
        member.clear();
        platform::ui::ShowMessage(this, QStringLiteral("文件夹路径应不包含.扩展名"));
    }
    field->setText(platform::files::displayName(member));
}

void CArticleDlg::OnChooseArticle()
{
    Choose(m_strArticleSrc, m_edtArticle);
}

void CArticleDlg::OnChooseVideo()
{
    Choose(m_strVideoSrc, m_edtVideo);
}

void CArticleDlg::OnChoosePicture()
{
    Choose(m_strPictureSrc, m_edtPicture);
}

void CArticleDlg::OnUpload()
{
    if (m_bCentralContent)
        return;
    const QString storage = catalogue::StorageRoot() + u'/';
    // The sources are references to the members, which must therefore keep their values until the
    // loop is done; they are cleared only at the end.
    const struct {
        const QString& source;
        const QString& category;
    } uploads[3] = {
        {m_strArticleSrc, catalogue::kArticle},
        {m_strVideoSrc, catalogue::kVideo},
        {m_strPictureSrc, catalogue::kPicture},
    };
    bool any = false;
    for (const auto& upload : uploads) {
        if (upload.source.isEmpty())
            continue;
        // With nothing chosen this stays false and no completion message appears, but the refresh
        // below is still sent.
        any = true;
        _FILE::CDirectry folder(upload.source);
        folder.SetOwner(this);
        folder.CopyTo(storage + upload.category + u'/');
    }
    if (any)
        platform::ui::ShowMessage(this, QStringLiteral("上传完成"));

    // Synchronous: the main window has rebuilt its tree when this returns.
    if (m_pMainWnd) {
        // sendEvent does not take ownership, so the event can live on the stack. The QPointer
        // tested above turns null if the main window has been destroyed.
        QEvent refresh(QEvent::Type(WM_REFRESHCATEGORY));
        QCoreApplication::sendEvent(m_pMainWnd, &refresh);
    }

    // With the sources emptied too, a second press copies nothing until a folder is chosen again.
    m_edtArticle->clear();
    m_edtVideo->clear();
    m_edtPicture->clear();
    m_strPictureSrc.clear();
    m_strArticleSrc.clear();
    m_strVideoSrc.clear();
}

bool CArticleDlg::ExitKiosk()
{
    return m_pSheet ? m_pSheet->ExitKiosk() : false;
}

}  // namespace admin
