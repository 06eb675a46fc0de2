/*
 * Builds the accessibility panel and reports choices made on it through signals; it switches no
 * mode itself. A toggle first rewrites the caption of its button and then emits the matching
 * signal. State coming from outside goes through SetModes(), which changes the same buttons
 * without emitting. The panel starts hidden, and PlaceAbove() sizes and positions it but does not
 * show it.
 */
#include "shell/CAccessPanel.h"

#include "platform/ui/SkinColours.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

// Always in the high-contrast skin, with yellow for "on": readable for low
// vision whatever mode the rest of the screen is in.
QString PanelStyle()
{
    using platform::ui::Css;
    const platform::ui::SkinColours& skin = platform::ui::kHighContrastSkin;
    // %1 is the background, %2 text and borders, %3 and %4 the checked switch, %5 the disabled
    // one; the arguments below must keep that order.
    return QStringLiteral(
               "#accessPanel { background: %1; border: 4px solid %2; border-radius: 12px; }"
               "QLabel { color: %2; }"
               "QPushButton { color: %2; background: %1; border: 3px solid %2; border-radius: 10px; }"
               "QPushButton:checked { color: %3; background: %4; border-color: %4; }"
               "QPushButton:disabled { color: %5; border-color: %5; }")
        .arg(Css(skin.panel), Css(skin.panelText), Css(skin.buttonTextIn), Css(skin.panelButtonPressed),
             Css(skin.buttonDisabled));
}

QFont CjkFont(int px, bool bold)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The accessible name stays the bare word, because ShowState() builds the caption from it again
// and again.
QPushButton* MakeButton(const QString& name, bool checkable, QWidget* parent)
{
    auto* b = new QPushButton(name, parent);
    b->setObjectName(name);
    b->setAccessibleName(name);
    b->setCheckable(checkable);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

CAccessPanel::CAccessPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("accessPanel"));
    setAccessibleName(QStringLiteral("无障碍"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(PanelStyle());
    m_stcTitle = new QLabel(QStringLiteral("无障碍"), this);
    m_stcTitle->setAlignment(Qt::AlignCenter);
    m_btnLarge = MakeButton(QStringLiteral("大字"), true, this);
    m_btnRead = MakeButton(QStringLiteral("朗读"), true, this);
    m_btnClose = MakeButton(QStringLiteral("关闭"), false, this);
    m_stcUnavailable = new QLabel(QStringLiteral("朗读不可用"), this);
    m_stcUnavailable->setAccessibleName(QStringLiteral("朗读不可用"));
    m_stcUnavailable->setAlignment(Qt::AlignCenter);
    m_stcUnavailable->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stcTitle);
    layout->addWidget(m_btnLarge);
    layout->addWidget(m_btnRead);
    layout->addWidget(m_stcUnavailable);
    layout->addWidget(m_btnClose);

    // Runs for a tap and for setChecked() alike. The caption changes first, so listeners find the
    // button already showing its new state.
    connect(m_btnLarge, &QPushButton::toggled, this, [this](bool on) {
        ShowState(m_btnLarge);
        emit largeTextToggled(on);
    });
    connect(m_btnRead, &QPushButton::toggled, this, [this](bool on) {
        ShowState(m_btnRead);
        emit readAloudToggled(on);
    });
    connect(m_btnClose, &QPushButton::clicked, this, &CAccessPanel::closeRequested);
    ShowState(m_btnLarge);
    ShowState(m_btnRead);
    hide();
}

void CAccessPanel::ShowState(QPushButton* button)
{
    // The word says the state too, for those who cannot tell the colours.
    const QString name = button->accessibleName();
    button->setText(name + (button->isChecked() ? QStringLiteral("：开") : QStringLiteral("：关")));
}

void CAccessPanel::SetModes(bool largeText, bool readAloud)
{
    // Without the blockers setChecked() would emit toggled, and the modes just passed in would be
    // announced as new choices. The handlers are silenced too, so the captions are refreshed by
    // hand below.
    const QSignalBlocker b1(m_btnLarge);
    const QSignalBlocker b2(m_btnRead);
    m_btnLarge->setChecked(largeText);
    m_btnRead->setChecked(readAloud);
    ShowState(m_btnLarge);
    ShowState(m_btnRead);
}

void CAccessPanel::SetReadAloudAvailable(bool available)
{
    // Disabling the switch leaves its checked state as it was.
    m_btnRead->setEnabled(available);
    m_stcUnavailable->setVisible(!available);
}

void CAccessPanel::PlaceAbove(const QRect& anchor, int screenHeight)
{
    // Glyphs of at least 25 pixels on a full-HD screen, 20 at 1024 x 768;
    // switches of at least 64 pixels.
    const int px = std::max(24, screenHeight * 30 / 1080);
    m_stcTitle->setFont(CjkFont(px * 6 / 5, true));
    m_stcUnavailable->setFont(CjkFont(px, false));
    for (QPushButton* b : {m_btnLarge, m_btnRead, m_btnClose}) {
        b->setFont(CjkFont(px, true));
        // At px = 30 a button is 240 by 75; at 24 it is 192 wide, and its height of 60 is raised
        // to 64.
        b->setFixedSize(px * 8, std::max(64, px * 5 / 2));
    }
    layout()->setContentsMargins(px / 2 + 4, px / 2, px / 2 + 4, px / 2);
    layout()->setSpacing(px / 2);
    adjustSize();
    // Read only after fonts, sizes and margins are set, since they determine it. The notice counts
    // only while it is not hidden.
    const QSize s = sizeHint();
    int top = anchor.top() - 10 - s.height();
    // With too little room above the anchor the panel starts at row 0 and may cover the anchor.
    // The anchor must be in the parent's coordinates, as setGeometry() is.
    top = std::max(0, top);
    setGeometry(QRect(QPoint(std::max(0, anchor.left()), top), s));
    raise();
}

}  // namespace shell
