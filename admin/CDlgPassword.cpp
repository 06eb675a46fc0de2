/*
 * Builds a touch keypad from a table of template rectangles and checks the digits entered on it.
 * The constructor picks one scale for the whole template and derives key sizes, text sizes and
 * style rules from it. A digit key goes through OnDigit into m_strInput, and UpdateDisplay mirrors
 * that into the masked field; OnOK takes the digits back from the field and compares them with the
 * password file. A refused attempt empties the input and leaves the dialog open.
 */
#include "admin/CDlgPassword.h"
#include "platform/log/Log.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "admin/PasswordFile.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/SkinColours.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <filesystem>

namespace admin {

namespace {

constexpr int IDCANCEL = 2;

// One digit key of the template. The text is both the caption and what a click appends to the
// input.
struct KeyDef {
    int id;
    const char* text;
    QRect units;  // left, top, width, height in dialog units
};

// Template 134, 225 x 147 dialog units.
constexpr int kTemplateWidth = 225;
constexpr int kTemplateHeight = 147;
// The order matters: m_btnDigits follows it, so the 0 key is at index 9, and the first entry's
// height sets the text sizes of the whole keypad.
const KeyDef kKeys[10] = {
    {1000, "7", QRect(16, 34, 58, 18)},  {1001, "8", QRect(79, 34, 67, 18)}, {1002, "9", QRect(151, 35, 59, 17)},
    {1003, "4", QRect(16, 54, 58, 17)},  {1004, "5", QRect(79, 54, 67, 17)}, {1005, "6", QRect(151, 54, 59, 17)},
    {1006, "1", QRect(16, 73, 58, 18)},  {1007, "2", QRect(79, 73, 67, 18)}, {1008, "3", QRect(151, 73, 59, 18)},
    {1021, "0", QRect(16, 94, 195, 17)},
};
const QRect kDisplay(16, 16, 194, 14);
// At 14 units, OK, reset and the display are the lowest controls, so the constructor measures this
// height when it looks for the smallest usable scale.
const QRect kOK(103, 119, 50, 14);
const QRect kReset(160, 119, 50, 14);
// The way back to the kiosk, as big as a digit key, in the free corner
// left of OK: without a window manager there is no caption to close.
const QRect kCancel(16, 117, 58, 18);

// Compares without stopping at the first difference, so the time taken
// does not tell how many leading digits were right.
bool EqualInConstantTime(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    // Starting from the lengths keeps inputs of different length unequal even where the padding
    // zeros would match. The loop runs over the longer one: for "123" and "12" the start value is
    // 3 ^ 2 = 1, and the last step adds '3' ^ 0, so the result is false.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

}  // namespace

CDlgPassword::CDlgPassword(QWidget* parent, int largeTextPx) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("请输入密码"));
    setAccessibleName(QStringLiteral("请输入密码"));
    setModal(true);

    // A keypad for fingers: the template is enlarged until it fills about
    // 40 % of the screen's width (keys of about 200 x 80 pixels on a
    // 1920 x 1080 screen) but stays within the screen.
    const QFont font = admin::TemplateFont();
    // The template's size at scale 1, against which the screen's shares are divided below.
    const QRect base = platform::ui::DialogUnitsToPixels(QRect(0, 0, kTemplateWidth, kTemplateHeight), font);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // In large text even the lowest keys (OK, 14 units) reach kLargeKeyPx.
    const int lowest = platform::ui::DialogUnitsToPixels(QRect(0, 0, 50, 14), font).height();
    // The 1 extra pixel absorbs rounding: with 14 units at 21 pixels, 65 / 21 gives about 3.1.
    // Without large text the value is 0 and never wins the maximum below.
    const double large = largeTextPx > 0 && lowest > 0 ? (kLargeKeyPx + 1.0) / lowest : 0.0;
    // The largest wish wins, then the screen limit is applied last and overrides it, even the
    // touch size. Example: a base of 400 x 220 on 1920 x 1080 with a touch scale of 2.0 gives
    // max(2.0, 768 / 400 = 1.92, 0) = 2.0, under the limits 1824 / 400 = 4.56 and 972 / 220 =
    // 4.42. The cap of 3.0 holds only for the 40 % rule, so large text may exceed it.
    const double scale =
        std::min(std::max({admin::TouchScale(font), std::min(avail.width() * 0.40 / base.width(), 3.0), large}),
                 std::min(avail.width() * 0.95 / base.width(), avail.height() * 0.90 / base.height()));
    auto px = [&](const QRect& units) { return platform::ui::DialogUnitsToPixels(units, font, scale); };
    setFixedSize(px(QRect(0, 0, kTemplateWidth, kTemplateHeight)).size());

    const int keyHeight = px(kKeys[0].units).height();
    // A key 54 pixels high gives text of int(16.2) = 16 and digits of int(24.3) = 24 pixels; a
    // largeTextPx of 32 raises them to 32 and 40.
    const int fontPx = std::max({12, int(keyHeight * 0.30), largeTextPx});
    // Digits stand a capital high, lower than a CJK glyph of the same size.
    const int digitPx = std::max(int(keyHeight * 0.45), largeTextPx * 5 / 4);
    // The #digit and #display selectors are more specific than the general font-size rule, so
    // their sizes win wherever they stand in the sheet.
    QString css = admin::StyleSheet(fontPx)
                  + QStringLiteral(
                        "QPushButton#digit { font-size: %1px; font-weight: bold; }"
                        "QLineEdit#display { font-size: %2px; lineedit-password-character: 9679; }")
                        .arg(digitPx)
                        .arg(int(px(kDisplay).height() * 0.55));
    if (largeTextPx > 0) {
        using platform::ui::Css;
        const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
        // Appended last so that these colours replace the ordinary ones of equal specificity.
        // Within the block the pressed rule must follow hover and default, or a key under the
        // pointer would not change when pressed.
        css += QStringLiteral(
                   "QDialog { background: %1; border: 3px solid %2; }"
                   "QWidget { color: %2; }"
                   "QPushButton, QPushButton:hover { background: %1; color: %2; border: 3px solid %2; }"
                   "QPushButton:default { background: %2; color: %1; border-color: %2; }"
                   "QPushButton:pressed, QPushButton:default:pressed"
                   " { background: %3; color: %4; border-color: %3; }"
                   "QLineEdit, QLineEdit:read-only { background: %5; color: %6; border: 3px solid %2; }")
                   .arg(Css(skin.panel), Css(skin.panelText), Css(skin.panelButtonPressed), Css(skin.buttonTextIn),
                        Css(skin.field), Css(skin.fieldText));
    }
    setStyleSheet(css);

    m_edtDisplay = new QLineEdit(this);
    m_edtDisplay->setObjectName(QStringLiteral("display"));
    // Read-only, without focus and without a context menu, the field changes only through setText.
    // Password echo masks what is drawn, while text() still returns the digits, which OnOK needs.
    m_edtDisplay->setReadOnly(true);
    m_edtDisplay->setEchoMode(QLineEdit::Password);
    m_edtDisplay->setFocusPolicy(Qt::NoFocus);
    m_edtDisplay->setContextMenuPolicy(Qt::NoContextMenu);
    m_edtDisplay->setAlignment(Qt::AlignCenter);
    m_edtDisplay->setGeometry(px(kDisplay));
    m_edtDisplay->setAccessibleName(QStringLiteral("密码"));
    m_edtDisplay->setProperty("controlId", 1017);

    for (int i = 0; i < 10; ++i) {
        const KeyDef& key = kKeys[i];
        auto* button = new QPushButton(QString::fromLatin1(key.text), this);
        button->setObjectName(QStringLiteral("digit"));
        button->setGeometry(px(key.units));
        // No key but OK may react to Enter, so auto-default is switched off on the others.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QStringLiteral("数字%1").arg(QLatin1String(key.text)));
        button->setProperty("controlId", key.id);
        // The digit comes from the caption, so changing a key's text changes what it enters.
        connect(button, &QPushButton::clicked, this, [this, button] { OnDigit(button->text()); });
        m_btnDigits[i] = button;
    }

    m_btnOK = new QPushButton(QStringLiteral("确定"), this);
    m_btnOK->setGeometry(px(kOK));
    m_btnOK->setDefault(true);
    m_btnOK->setFocusPolicy(Qt::NoFocus);
    m_btnOK->setAccessibleName(QStringLiteral("确定"));
    m_btnOK->setProperty("controlId", 1);
    connect(m_btnOK, &QPushButton::clicked, this, &CDlgPassword::OnOK);

    m_btnReset = new QPushButton(QStringLiteral("重置密码"), this);
    m_btnReset->setGeometry(px(kReset));
    m_btnReset->setAutoDefault(false);
    m_btnReset->setFocusPolicy(Qt::NoFocus);
    m_btnReset->setAccessibleName(QStringLiteral("重置密码"));
    m_btnReset->setProperty("controlId", 1022);
    connect(m_btnReset, &QPushButton::clicked, this, &CDlgPassword::OnResetPassword);

    m_btnCancel = new QPushButton(QStringLiteral("取消"), this);
    // The name is shared with the digit keys, so it cannot identify a control; the controlId
    // property does.
    m_btnCancel->setObjectName(QStringLiteral("digit"));  // drawn like the keys
    m_btnCancel->setGeometry(px(kCancel));
    m_btnCancel->setAutoDefault(false);
    m_btnCancel->setFocusPolicy(Qt::NoFocus);
    m_btnCancel->setAccessibleName(QStringLiteral("取消"));
    m_btnCancel->setProperty("controlId", IDCANCEL);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgPassword::~CDlgPassword() = default;

QWidget* CDlgPassword::Control(int id) const
{
    // Relies on the constructor having tagged its controls with controlId, as direct children of
    // the dialog.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").toInt() == id)
            return w;
    return nullptr;
}

// Must follow every change of m_strInput, since OnOK reads the field and would otherwise check old
// digits.
void CDlgPassword::UpdateDisplay()
{
    m_edtDisplay->setText(m_strInput);
    m_edtDisplay->end(false);  // keep the newest digit in view
}

void CDlgPassword::OnDigit(const QString& digit)
{
    m_strInput += digit;
    UpdateDisplay();
}

void CDlgPassword::OnResetPassword()
{
    m_strInput.clear();
    UpdateDisplay();
}

void CDlgPassword::OnOK()
{
    m_strInput = m_edtDisplay->text();
    QByteArray password;
    const std::filesystem::path file = platform::files::toPath(catalogue::PasswordFile());
    switch (admin::ReadPasswordFirstLine(file, password)) {
    case admin::PasswordFile::Missing:
        qCWarning(lcAdmin) << "administrator log-in: no password file, console opened without a password";
        accept();  // no password configured
        return;
    case admin::PasswordFile::Read:
        // The input is turned into UTF-8 because the password is held as raw bytes.
        if (EqualInConstantTime(password, m_strInput.toUtf8())) {
            qCInfo(lcAdmin) << "administrator log-in succeeded";
            accept();
            return;
        }
        qCWarning(lcAdmin) << "administrator log-in failed: wrong password";
        break;
    case admin::PasswordFile::Unreadable:
        qCWarning(lcAdmin) << "administrator log-in refused: the password file cannot be read";
        break;  // a password exists but cannot be checked: refuse
    }
    // A wrong password and an unreadable file both end here: the message is the same, and only the
    // log tells them apart.
    platform::ui::ShowMessage(this, QStringLiteral("密码错误，请重新输入。"));
    m_strInput.clear();
    UpdateDisplay();
}

void CDlgPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the full screen area at each show, although the size was limited by the available
    // area. A dialog of 800 x 440 on a 1920 x 1080 screen at the origin moves to (959 - 399, 539 -
    // 219) = (560, 320).
    if (const QScreen* s = screen())
        move(s->geometry().center() - rect().center());
}

}  // namespace admin
