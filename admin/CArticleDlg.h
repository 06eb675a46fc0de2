#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace admin {

class CTabDlg;

// The console's upload page ("其他信息"): up to three chosen folders, for
// articles, videos and pictures, each copied as a whole folder into its
// category folder under Storage; afterwards the main window refreshes its
// current category.
class CArticleDlg final : public QWidget {
    Q_OBJECT
public:
    CArticleDlg(CTabDlg* sheet, QWidget* mainWindow, double scale);
    ~CArticleDlg() override;

    // The folder picker: given its parent and title, returns the chosen
    // folder's path, or "" when cancelled. Defaults to the kiosk's own
    // folder chooser (CFolderChooser); tests put their own chooser here.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& title)>;
    void SetFolderPicker(FolderPicker picker) { m_fnPicker = std::move(picker); }

    QString BrowseFolder(const QString& title);
    void OnChooseArticle();  // 1000
    void OnChooseVideo();  // 1001
    void OnChoosePicture();  // 1002
    void OnUpload();  // 1022 "开始上传"
    bool ExitKiosk();  // the page's apply handler

    QWidget* Control(int id) const;

private:
    Q_DISABLE_COPY_MOVE(CArticleDlg)

    // The chosen source folders; set only by the choose buttons.
    QString m_strArticleSrc;
    QString m_strVideoSrc;
    QString m_strPictureSrc;

    QLineEdit* m_edtArticle = nullptr;  // 1017
    QLineEdit* m_edtVideo = nullptr;  // 1018
    QLineEdit* m_edtPicture = nullptr;  // 1019
    QPushButton* m_btnArticle = nullptr;  // 1000
    QPushButton* m_btnVideo = nullptr;  // 1001
    QPushButton* m_btnPicture = nullptr;  // 1002
    QPushButton* m_btnUpload = nullptr;  // 1022

    void Choose(QString& member, QLineEdit* field);

    // The station's content comes from a central source: uploads are refused.
    bool m_bCentralContent = false;
    CTabDlg* m_pSheet;
    QPointer<QWidget> m_pMainWnd;
    FolderPicker m_fnPicker;
};

}  // namespace admin
