#include "shell/CIdleWarning.h"

#include "platform/ui/SkinColours.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

QFont CjkFont(int px, bool bold)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

}  // namespace

CIdleWarning::CIdleWarning(QWidget* parent)
    // A tool window stays above its owner, which covers the whole screen;
    // it must never take the focus from the page a visitor was reading.
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("idleWarning"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(QStringLiteral("还在阅读吗？"));
    setAutoFillBackground(true);
    m_stcQuestion = new QLabel(QStringLiteral("还在阅读吗？"), this);
    m_stcQuestion->setAccessibleName(QStringLiteral("还在阅读吗？"));
    m_stcQuestion->setAlignment(Qt::AlignCenter);
    m_stcCountdown = new QLabel(this);
    m_stcCountdown->setAlignment(Qt::AlignCenter);
    m_btnContinue = new QPushButton(QStringLiteral("继续阅读"), this);
    m_btnContinue->setObjectName(QStringLiteral("idleContinue"));
    m_btnContinue->setAccessibleName(QStringLiteral("继续阅读"));
    m_btnContinue->setFocusPolicy(Qt::NoFocus);
    ApplyColours(platform::ui::Skin());
    connect(m_btnContinue, &QPushButton::clicked, this, &CIdleWarning::Continue);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stcQuestion);
    layout->addWidget(m_stcCountdown);
    layout->addWidget(m_btnContinue, 0, Qt::AlignHCenter);
}

void CIdleWarning::SetHighContrast(bool on)
{
    ApplyColours(on ? platform::ui::kHighContrastSkin : platform::ui::Skin());
}

void CIdleWarning::ApplyColours(const platform::ui::SkinColours& skin)
{
    using platform::ui::Css;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(skin.panel));
    pal.setColor(QPalette::WindowText, QColor(skin.panelText));
    setPalette(pal);
    // The calm skin: its deep teal of the title and band on the cream of its
    // view frame. High contrast: white on black, framed in white.
    const bool dark = qGray(skin.panel) < 128;
    const QRgb frame = dark ? skin.panelText : skin.teal;
    setStyleSheet(QStringLiteral("#idleWarning { border: 4px solid %1; border-radius: 12px; background: %2; }"
                                 "#idleWarning QLabel { color: %3; background: transparent; }")
                      .arg(Css(frame), Css(skin.panel), Css(skin.panelText)));
    const QString button = dark ? QStringLiteral(
                                      "QPushButton { color: %1; background: %2; border: 3px solid %1;"
                                      " border-radius: 10px; }")
                                      .arg(Css(skin.panelText), Css(skin.panel))
                                : QStringLiteral(
                                      "QPushButton { color: white; background: %1; border: none;"
                                      " border-radius: 10px; }")
                                      .arg(Css(skin.teal));
    const QString pressed =
        dark ? QStringLiteral("QPushButton:pressed { background: %1; color: %2; }")
                   .arg(Css(skin.panelButtonPressed), Css(skin.buttonTextIn))
             : QStringLiteral("QPushButton:pressed { background: %1; }").arg(Css(skin.panelButtonPressed));
    m_btnContinue->setStyleSheet(button + pressed);
}

void CIdleWarning::LayoutFor(const QRect& screen)
{
    // Sized from the screen's height so it reads the same from 1024 x 768 to
    // full HD; the button never shrinks below a comfortable finger target.
    const int unit = std::max(screen.height(), 600) / 27;
    m_stcQuestion->setFont(CjkFont(unit * 3 / 2, false));
    m_stcCountdown->setFont(CjkFont(unit * 2, true));
    m_btnContinue->setFont(CjkFont(unit * 6 / 5, true));
    m_btnContinue->setFixedSize(std::max(unit * 9, 240), std::max(unit * 2, 64));
    layout()->setContentsMargins(unit, unit, unit, unit);
    layout()->setSpacing(unit * 2 / 3);
    const QSize size(std::min(screen.width() - 40, unit * 18), std::min(screen.height() - 40, unit * 11));
    setGeometry(QRect(screen.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void CIdleWarning::ShowOver(const QRect& screen, int nSeconds)
{
    LayoutFor(screen);
    SetSecondsLeft(nSeconds);
    show();
    raise();
}

void CIdleWarning::SetSecondsLeft(int nSeconds)
{
    m_nSeconds = std::max(nSeconds, 0);
    const QString text = QStringLiteral("%1 秒后回到首页").arg(m_nSeconds);
    if (m_stcCountdown->text() != text) {
        m_stcCountdown->setText(text);
        m_stcCountdown->setAccessibleName(text);
    }
}

}  // namespace shell
