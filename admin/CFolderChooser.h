#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace admin {

// The upload page's folder chooser, for a finger on the kiosk's screen: the
// file system's folders as a tree with rows and arrows a fingertip can hit,
// a field with the chosen path (typing a path and Enter works too), and
// 确定 / 取消 keys as big as the password keypad's. It opens at the first
// existing folder of `startCandidates`.
//
//     CFolderChooser chooser(page, title, CFolderChooser::DefaultStart());
//     QString folder = chooser.exec() == QDialog::Accepted ? chooser.Folder() : QString();
class CFolderChooser final : public QDialog {
    Q_OBJECT
public:
    CFolderChooser(QWidget* parent, const QString& title, const QStringList& startCandidates);
    ~CFolderChooser() override;

    // Removable media of the kiosk's user first, then the home folder.
    static QStringList DefaultStart();
    // The first candidate that is a folder; "/" when none is.
    static QString StartFolder(const QStringList& candidates);

    // The chosen folder: the path in the field.
    QString Folder() const;

private:
    Q_DISABLE_COPY_MOVE(CFolderChooser)

    QTreeView* m_tree = nullptr;  // "文件夹"
    QLineEdit* m_edtPath = nullptr;  // "文件夹路径"
    QPushButton* m_btnOK = nullptr;  // "确定"
    QPushButton* m_btnCancel = nullptr;  // "取消"

    void ShowFolder(const QString& path);
    void OnOK();

    QFileSystemModel* m_model = nullptr;
    QString m_strStart;  // the folder the chooser opened at
    bool m_bPlaced = false;  // the tree has been scrolled to it
};

}  // namespace admin
