#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QWidget>

namespace video {

// What the video area shows while a file without a picture plays: the
// file's name in large type on the skin's colours, drifting slowly
// around the area so nothing stands still on the screen for hours. Its
// owner places it over the video host.
class CSoundCard final : public QWidget {
    Q_OBJECT
public:
    explicit CSoundCard(QWidget* parent = nullptr);
    ~CSoundCard() override;

    // Shows the card for `file` (a path; its name without folders is shown)
    // and starts the drift from the middle.
    void ShowFor(const QString& file);
    // Covers the video area in plain black: nothing is playing. The engine's
    // last picture would otherwise stay in the host window.
    void ShowBlank();
    // Hides the card and stops the drift.
    void Stop();

    QString Title() const { return m_strTitle; }
    // Where the title is drawn now, in the card's coordinates.
    QRect TitleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CSoundCard)

    QFont TitleFont() const;
    QPoint DriftOffset() const;

    QString m_strTitle;
    QPixmap m_bmpBackground;  // the background at the card's size
    QBasicTimer m_tmDrift;
    QElapsedTimer m_clock;  // time since ShowFor: the drift's phase
    QRect m_rcDrawn;  // the title's rectangle at the last paint
};

}  // namespace video
