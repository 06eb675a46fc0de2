#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace admin {

// The numeric keypad that guards the administrator console. The password
// is the first line of Password.dat in the program folder, read afresh
// at each OK; the display only shows masked digits and takes input from
// the keypad alone. OK ends the dialog accepted when the digits match (or
// when no password file exists); its 取消 key, its caption's close box
// or Escape reject it.
//
// Use: CDlgPassword dlg(mainWindow);
//      if (dlg.exec() == QDialog::Accepted) { CTabDlg console(mainWindow); console.exec(); }
class CDlgPassword final : public QDialog {
    Q_OBJECT
public:
    // `largeTextPx` above 0: large text, light on black, for a visitor who
    // chose it: text of at least that many pixels and keys of at least
    // kLargeKeyPx.
    explicit CDlgPassword(QWidget* parent = nullptr, int largeTextPx = 0);

    static constexpr int kLargeKeyPx = 64;
    ~CDlgPassword() override;

    // A control of template 134 by its number (1000-1008, 1021 digits,
    // 1017 display, 1 OK, 1022 reset, 2 cancel), or nullptr.
    QWidget* Control(int id) const;

    void OnDigit(const QString& digit);
    void OnResetPassword();  // 1022: clears the input, never the stored password
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CDlgPassword)

    void UpdateDisplay();

    QString m_strInput;  // the digits entered so far

    QLineEdit* m_edtDisplay = nullptr;  // 1017
    QPushButton* m_btnOK = nullptr;  // 1
    QPushButton* m_btnReset = nullptr;  // 1022
    QPushButton* m_btnCancel = nullptr;  // 2
    QPushButton* m_btnDigits[10] = {};  // 1000-1008 then 1021
};

}  // namespace admin
