#include "video/CSoundCard.h"

#include "platform/ui/SkinColours.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>

#include <cmath>

namespace video {

namespace {

constexpr int kDriftTickMs = 100;
// Two slow, unrelated periods trace a path that rarely repeats.
constexpr double kPeriodXMs = 47000.0;
constexpr double kPeriodYMs = 61000.0;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

// A tool window stays above its owner, the full-screen main window. The
// engine's window inside the video host hides the host from the toolkit,
// which then stops drawing there, so the card cannot live in the host.
CSoundCard::CSoundCard(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("soundCard"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);

    // Taps fall through to the video host, as on a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

CSoundCard::~CSoundCard() = default;

void CSoundCard::ShowFor(const QString& file)
{
    m_strTitle = QFileInfo(file).fileName();
    setAccessibleName(m_strTitle);
    m_clock.start();
    m_tmDrift.start(kDriftTickMs, this);
    show();
    raise();
    update();
}

void CSoundCard::ShowBlank()
{
    m_strTitle.clear();
    setAccessibleName(QString());
    m_tmDrift.stop();
    show();
    raise();
    update();
}

void CSoundCard::Stop()
{
    m_tmDrift.stop();
    hide();
}

QFont CSoundCard::TitleFont() const
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(std::max(24, height() / 9));
    return font;
}

QPoint CSoundCard::DriftOffset() const
{
    // Within a quarter of the free room either side of the middle.
    const double t = m_clock.isValid() ? static_cast<double>(m_clock.elapsed()) : 0.0;
    const double dx = std::sin(kTwoPi * t / kPeriodXMs);
    const double dy = std::sin(kTwoPi * t / kPeriodYMs);
    const QSize text = QFontMetrics(TitleFont()).size(Qt::TextSingleLine, m_strTitle);
    const int roomX = std::max(0, width() - text.width()) / 4;
    const int roomY = std::max(0, height() - text.height()) / 4;
    return {static_cast<int>(std::lround(dx * roomX)), static_cast<int>(std::lround(dy * roomY))};
}

QRect CSoundCard::TitleRect() const
{
    const QFontMetrics metrics(TitleFont());
    QRect box(QPoint(0, 0), metrics.size(Qt::TextSingleLine, m_strTitle));
    box.moveCenter(rect().center() + DriftOffset());
    return box;
}

void CSoundCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_strTitle.isEmpty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    if (m_bmpBackground.size() != size()) {
        // The skin's header and footer teal, in a soft fall from top to bottom.
        m_bmpBackground = QPixmap(size());
        QPainter bg(&m_bmpBackground);
        QLinearGradient fall(0, 0, 0, height());
        fall.setColorAt(0, QColor(platform::ui::Skin().teal));
        fall.setColorAt(1, QColor(platform::ui::Skin().tealDark));
        bg.fillRect(rect(), fall);
    }
    p.drawPixmap(0, 0, m_bmpBackground);

    const QRect title = TitleRect();
    p.setFont(TitleFont());
    p.setPen(QColor(platform::ui::Skin().paper));  // the skin's paper white on its teal
    p.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, m_strTitle);
    // A short brass rule under the name, moving with it.
    const int ruleWidth = std::min(title.width(), height() / 3);
    p.fillRect(QRect(title.center().x() - ruleWidth / 2, title.bottom() + title.height() / 6, ruleWidth, 3),
               QColor(platform::ui::Skin().brass));
    m_rcDrawn = title.adjusted(-2, -2, 2, title.height() / 6 + 6);
}

void CSoundCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CSoundCard::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_tmDrift.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Only the old and the new place of the title are painted again.
    const QRect now = TitleRect().adjusted(-2, -2, 2, TitleRect().height() / 6 + 6);
    if (now != m_rcDrawn)
        update(QRegion(now).united(m_rcDrawn));
}

}  // namespace video
