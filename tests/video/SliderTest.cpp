// The skinned slider on its own, on a plain parent that paints a colour.
#include "common/EventWait.h"
#include "resources/resource.h"
#include "resources/Skin.h"
#include "video/CMySliderControl.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace video;

namespace {

// A parent whose painting the slider takes as its background.
class Backdrop final : public QWidget {
public:
    QColor m_color{40, 90, 160};
    QRect m_rcWhite;  // painted white when set

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color);
        if (!m_rcWhite.isNull())
            p.fillRect(m_rcWhite, Qt::white);
    }
};

struct Notification {
    int code;
    int pos;
};

// Counts the timer events a widget receives: a held press repeats its page
// steps on a timer, so each one is the moment the thumb may move.
class TimerCount final : public QObject {
public:
    explicit TimerCount(QObject* watched) { watched->installEventFilter(this); }
    int Count() const { return m_nCount; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++m_nCount;
        return false;
    }

private:
    int m_nCount = 0;
};

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parent.resize(400, 120);
        m_slider = new CMySliderControl(&m_parent);
        m_slider->PreSubclassWindow();
        m_slider->setGeometry(20, 40, 200, 25);
        m_slider->SetRange(0, 100);
        QObject::connect(m_slider, &CMySliderControl::HScroll, m_slider, [this](CMySliderControl*, int code, int pos) {
            m_seen.push_back({code, pos});
        });
        m_parent.show();
        QCoreApplication::processEvents();
    }

    void move(int x, Qt::MouseButtons buttons)
    {
        const QPointF at(x, m_slider->height() / 2);
        QMouseEvent ev(QEvent::MouseMove, at, m_slider->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_slider, &ev);
    }
    QPoint at(int x) const { return QPoint(x, m_slider->height() / 2); }

    Backdrop m_parent;
    CMySliderControl* m_slider = nullptr;
    std::vector<Notification> m_seen;
};

TEST_F(SliderTest, PressOnTheChannelLandsOnePageOnThePointer)
{
    ASSERT_EQ(m_slider->GetChannelRect().width(), 200);
    ASSERT_EQ(m_slider->width(), 200);
    m_slider->SetPos(80);

    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, at(50));
    EXPECT_EQ(m_slider->GetPageSize(), 55);
    EXPECT_EQ(m_slider->GetPos(), 25);
    EXPECT_EQ(m_slider->value(), 25);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].code, SB_PAGELEFT);
    EXPECT_EQ(m_seen[0].pos, 25);

    // Held until the first repeat: the thumb is under the pointer, so no
    // further page step.
    TimerCount repeats(m_slider);
    ASSERT_TRUE(eventwait::Until([&] { return repeats.Count() >= 1; }, 3000));
    EXPECT_EQ(m_slider->GetPos(), 25);
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, at(50));
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].code, SB_ENDSCROLL);

    // To the right: thumb at 25, press at x = 180 -> target 90, page 65.
    m_seen.clear();
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, at(180));
    EXPECT_EQ(m_slider->GetPageSize(), 65);
    EXPECT_EQ(m_slider->GetPos(), 90);
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen[0].code, SB_PAGERIGHT);
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, at(180));
}

TEST_F(SliderTest, PressLandsOnTheValueUnderThePointerForAnyRange)
{
    // The channel's left edge is the minimum and its right edge the maximum,
    // whatever the signs: on the volume's -1000..0 the left end is the
    // quietest. The thumb starts at the far end from the press each time.
    ASSERT_EQ(m_slider->GetChannelRect().width(), 200);
    struct Case {
        int min, max, x, expected;
    };
    const Case cases[] = {
        {-1000, 0, 1, -995}, {-1000, 0, 100, -500}, {-1000, 0, 199, -5}, {-1000, 0, 0, -1000},
        {50, 150, 40, 70},   {50, 150, 199, 149},   {-300, 300, 100, 0}, {0, 100, 150, 75},
    };
    for (const Case& c : cases) {
        m_slider->SetRange(c.min, c.max);
        const bool left = c.x < m_slider->GetChannelRect().center().x();
        m_slider->SetPos(left ? c.max : c.min);
        QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, at(c.x));
        EXPECT_EQ(m_slider->GetPos(), c.expected) << c.min << ".." << c.max << " x=" << c.x;
        EXPECT_EQ(m_slider->GetPageSize(), std::abs(c.expected - (left ? c.max : c.min)));
        QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, at(c.x));
    }
}

TEST_F(SliderTest, PressOnTheThumbStartsADragAndMovesFollowThePointerOnlyWhileHeld)
{
    m_slider->SetPos(50);
    const QRect thumb = m_slider->GetThumbRect();
    const int x = thumb.center().x();
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, at(x));
    EXPECT_TRUE(m_slider->isSliderDown());
    EXPECT_EQ(m_slider->GetPos(), 50);  // no page step
    EXPECT_EQ(m_slider->GetPageSize(), std::abs(m_slider->ValueAt(x) - 50));
    EXPECT_TRUE(m_seen.empty());

    // Held: the page size becomes the distance to the value under the
    // pointer; with a range of 0..100 over 200 pixels, x = 150 is 75.
    move(150, Qt::LeftButton);
    const int dragged = m_slider->GetPos();
    EXPECT_GT(dragged, 50);
    EXPECT_EQ(m_slider->GetPageSize(), std::abs(75 - 50));  // computed before the drag moved the thumb
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen.back().code, SB_THUMBTRACK);
    EXPECT_EQ(m_seen.back().pos, dragged);

    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, at(150));
    ASSERT_GE(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[m_seen.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(m_seen.back().code, SB_ENDSCROLL);

    // Without the button the page size stays as it is.
    const int page = m_slider->GetPageSize();
    move(10, Qt::NoButton);
    move(190, Qt::NoButton);
    EXPECT_EQ(m_slider->GetPageSize(), page);
}

TEST_F(SliderTest, HeldOnTheChannelTheStepsHeadForThePointerOnANegativeRange)
{
    // Pressed near the quiet end, then slid to a quarter: the repeated page
    // steps follow the pointer's value, not the far end of the range.
    m_slider->SetRange(-1000, 0);
    m_slider->SetPos(0);
    QTest::mousePress(m_slider, Qt::LeftButton, Qt::NoModifier, at(150));
    EXPECT_EQ(m_slider->GetPos(), -250);
    move(50, Qt::LeftButton);
    EXPECT_EQ(m_slider->GetPageSize(), 500);
    // The first repeat lands on -750, under the pointer; the next one
    // finds nothing left to do.
    TimerCount repeats(m_slider);
    ASSERT_TRUE(eventwait::Until([&] { return repeats.Count() >= 2; }, 3000));
    EXPECT_EQ(m_slider->GetPos(), -750);
    QTest::mouseRelease(m_slider, Qt::LeftButton, Qt::NoModifier, at(50));
}

TEST_F(SliderTest, ActionsBecomeTheOwnersCodes)
{
    const struct {
        int action;
        int code;
    } table[] = {
        {QAbstractSlider::SliderSingleStepSub, SB_LINELEFT},
        {QAbstractSlider::SliderSingleStepAdd, SB_LINERIGHT},
        {QAbstractSlider::SliderPageStepSub, SB_PAGELEFT},
        {QAbstractSlider::SliderPageStepAdd, SB_PAGERIGHT},
        {CMySliderControl::kActionThumbReleased, SB_THUMBPOSITION},
        {QAbstractSlider::SliderMove, SB_THUMBTRACK},
        {QAbstractSlider::SliderToMinimum, SB_LEFT},
        {QAbstractSlider::SliderToMaximum, SB_RIGHT},
        {CMySliderControl::kActionEnded, SB_ENDSCROLL},
        {QAbstractSlider::SliderNoAction, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(CMySliderControl::ScrollCode(row.action), row.code) << row.action;

    // Keys reach the owner the same way, with the new position.
    m_slider->SetPos(50);
    m_slider->setFocus();
    QTest::keyClick(m_slider, Qt::Key_Home);
    ASSERT_GE(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].code, SB_LEFT);
    EXPECT_EQ(m_seen[0].pos, 0);
    EXPECT_EQ(m_seen[1].code, SB_ENDSCROLL);
}

TEST_F(SliderTest, BackgroundIsTheFirstSnapshotWithWhiteKeptWhite)
{
    const QColor first = m_parent.m_color;
    QImage shot = m_slider->grab().toImage();
    ASSERT_FALSE(m_slider->BackgroundSnapshot().isNull());
    EXPECT_EQ(QColor(shot.pixel(1, 1)), first);
    const qint64 key = m_slider->BackgroundSnapshot().cacheKey();

    // The window behind changes colour and the slider moves: the snapshot
    // of the first place stays.
    m_parent.m_color = QColor(200, 60, 30);
    m_slider->move(150, 80);
    m_parent.update();
    QCoreApplication::processEvents();
    shot = m_slider->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(1, 1)), first);
    EXPECT_EQ(m_slider->BackgroundSnapshot().cacheKey(), key);

    // Where the window behind is white now, white shows.
    m_parent.m_rcWhite = QRect(150, 80, 30, 3);
    shot = m_slider->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(40, 1)), first);
}

TEST(SliderThumbTest, TheSmallThumbFlagChoosesThePictureAtBinding)
{
    QWidget parent;
    parent.resize(300, 60);
    CMySliderControl position(&parent);
    CMySliderControl volume(&parent);
    volume.SetSmallThumb(true);
    position.PreSubclassWindow();
    volume.PreSubclassWindow();
    EXPECT_EQ(position.ThumbBitmap().size(), QSize(10, 19));
    EXPECT_EQ(volume.ThumbBitmap().size(), QSize(10, 10));

    // Drawn stretched into the thumb rectangle the style computes.
    volume.setGeometry(0, 0, 200, 32);
    volume.SetRange(-1000, 0);
    volume.SetPos(-500);
    parent.show();
    const QImage shot = volume.grab().toImage();
    const QRect thumb = volume.GetThumbRect();
    const QImage picture = resources::Bitmap(IDB_THUMB_VOLUME).toImage();
    const QColor expected(picture.pixel(picture.width() / 2, picture.height() / 2));
    const QColor seen(shot.pixel(thumb.center()));
    EXPECT_LE(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green())
                  + std::abs(seen.blue() - expected.blue()),
              30);
}

}  // namespace
