#include "shell/CIdleWarning.h"

#include "platform/ui/SkinColours.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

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
    // The skin's deep teal of its title and band on the cream of its view frame.
    const platform::ui::SkinColours& skin = platform::ui::Skin();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(skin.panel));
    pal.setColor(QPalette::WindowText, QColor(skin.panelText));
    setPalette(pal);
    setStyleSheet(QStringLiteral("#idleWarning { border: 4px solid %1; border-radius: 12px; }")
                      .arg(platform::ui::Css(skin.teal)));

    m_stcQuestion = new QLabel(QStringLiteral("还在阅读吗？"), this);
    m_stcQuestion->setAccessibleName(QStringLiteral("还在阅读吗？"));
    m_stcQuestion->setAlignment(Qt::AlignCenter);
    m_stcCountdown = new QLabel(this);
    m_stcCountdown->setAlignment(Qt::AlignCenter);
    m_btnContinue = new QPushButton(QStringLiteral("继续阅读"), this);
    m_btnContinue->setObjectName(QStringLiteral("idleContinue"));
    m_btnContinue->setAccessibleName(QStringLiteral("继续阅读"));
    m_btnContinue->setFocusPolicy(Qt::NoFocus);
    m_btnContinue->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(platform::ui::Css(skin.teal), platform::ui::Css(skin.panelButtonPressed)));
    connect(m_btnContinue, &QPushButton::clicked, this, &CIdleWarning::Continue);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stcQuestion);
    layout->addWidget(m_stcCountdown);
    layout->addWidget(m_btnContinue, 0, Qt::AlignHCenter);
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
