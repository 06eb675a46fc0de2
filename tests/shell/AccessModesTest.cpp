// The visitor's own accessibility switch on the real main window under X,
// driven with real pointer input from xdotool: where the "无障碍" button is,
// its panel, the long press that turns read-aloud on and off, touching to
// hear before using, and the return to the start for the next visitor.
// What was spoken is read from the folivar.speech log, as staff would.
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "common/XInput.h"
#include "kinemo/MediaFixtures.h"
#include "admin/CDlgPassword.h"
#include "library/CFileTreeCtrl.h"
#include "platform/ui/CButtonST.h"
#include "platform/ui/SkinColours.h"
#include "shell/CAccessButton.h"
#include "shell/CAccessPanel.h"
#include "shell/CFolivarDlg.h"
#include "speech/CSpeaker.h"

#include "video/CMySliderControl.h"
#include "video/CVideoFullScreen.h"
#include "video/CVideoView.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

using shell::CAccessButton;
using shell::CAccessPanel;
using shell::CFolivarDlg;

using viewers::CPdfreader;

using video::CMySliderControl;
using video::CVideoFullScreen;
using video::CVideoView;
using video::PlayState;

namespace {

using eventwait::Pump;
using eventwait::Until;
using platform::ui::CButtonST;
using xinput::center;
using xinput::moveTo;
using xinput::screenshot;
using xinput::tap;
using xinput::xdo;

// The texts the kiosk said, from its folivar.speech log lines "say: ...".
class SpeechLog {
public:
    SpeechLog()
    {
        s_pLog = this;
        m_prev = qInstallMessageHandler(&SpeechLog::Handle);
    }
    ~SpeechLog()
    {
        qInstallMessageHandler(m_prev);
        s_pLog = nullptr;
    }
    QStringList Said() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrSaid;
    }
    bool Says(const QString& text, int ms = 5000) const
    {
        return Until([&] { return Said().contains(text); }, ms);
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
    {
        if (s_pLog && ctx.category && QByteArray(ctx.category) == "folivar.speech"
            && msg.startsWith(QStringLiteral("say: "))) {
            std::lock_guard<std::mutex> lock(s_pLog->m_mutex);
            s_pLog->m_arrSaid.append(msg.mid(5));
        }
    }
    static inline SpeechLog* s_pLog = nullptr;
    QtMessageHandler m_prev = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_arrSaid;
};

// The two screen sizes large text is checked at, and the smallest glyph
// height (pixels) a row or caption may have there.
struct LargeTextSize {
    int w, h, minGlyph;
};
constexpr LargeTextSize kLargeTextSizes[] = {{1920, 1080, 25}, {1024, 768, 20}};

class AccessModesTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // A clocked fake sink: speech takes its real time, without a sound card.
        qputenv("FOLIVAR_SPEECH_SINK", "fakesink sync=true");
        m_dir.write("Storage/Paper/Wendmark办公指南/index.htm", "<html><body><h1>主页</h1></body></html>");
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\n晨报=about:blank\n");
        m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n");
        OpenWindow();
    }
    void Show(int width, int height)
    {
        ASSERT_TRUE(ShowExposed(width, height));
        m_dlg->activateWindow();
        Pump(300);
    }
    void TearDown() override
    {
        xdo({"mouseup", "1"});
        moveTo({5, 5});
        MainWindowFixture::TearDown();
        qunsetenv("FOLIVAR_SPEECH_SINK");
    }
    bool SpeakerReady()
    {
        m_dlg->Speaker().Check();
        return Until([&] { return m_dlg->Speaker().State() != speech::SpeechState::Checking; }, 10000)
               && m_dlg->Speaker().IsAvailable();
    }
    // Holds the button until the kiosk says `text`, then lets go.
    void LongPress(QWidget* w, const QString& text)
    {
        moveTo(center(w));
        xdo({"mousedown", "1"});
        EXPECT_TRUE(m_log.Says(text, 8000)) << "nothing said while the button was held";
        xdo({"mouseup", "1"});
        Pump(200);
    }
    QTreeWidgetItem* newspaperRow() const
    {
        QTreeWidgetItem* home = m_dlg->Tree()->topLevelItem(0);
        return home && home->childCount() > 0 ? home->child(0) : nullptr;
    }

    SpeechLog m_log;
};

// Every visible control of the window that a visitor can touch, with its
// rectangle on the screen.
std::vector<std::pair<QWidget*, QRect>> TouchableControls(QWidget* window)
{
    std::vector<std::pair<QWidget*, QRect>> out;
    const auto* tree = window->findChild<library::CFileTreeCtrl*>();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The tree's scroll bars are part of the tree.
        if (tree && tree->isAncestorOf(w))
            continue;
        // Visible to a person: shown, and not clipped away by a collapsed viewer.
        if (!w->isVisible() || w->visibleRegion().isEmpty()
            || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w)))
            continue;
        out.emplace_back(w, QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    }
    return out;
}

double Luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// What a person sees of text in `area` of a screenshot: the height of its
// glyphs (the rows holding pixels far from the background) and the
// contrast between the background (the commonest colour) and the text
// (the colour that stands out most among those making up the glyphs).
struct TextLook {
    int glyphHeight = 0;
    double contrast = 1;
};

TextLook LookAt(const QImage& shot, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most)
            most = n, background = c;
    const double lb = Luminance(background);
    auto ratio = [&](QRgb c) {
        const double l = Luminance(c);
        return (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05);
    };
    TextLook look;
    // A text colour covers a fair number of pixels (not a stray
    // anti-aliasing shade).
    for (const auto& [c, n] : counts)
        if (n >= 20 && c != background)
            look.contrast = std::max(look.contrast, ratio(c));
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (ratio(shot.pixel(x, y) | 0xff000000u) >= 3.0) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    look.glyphHeight = top < 0 ? 0 : bottom - top + 1;
    return look;
}

QImage ScreenShot()
{
    Pump(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QRect OnScreen(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Whether the middle of `w` is what a person sees there: the screen shows
// the widget's own painting, not a window that covers it.
bool SeenOnScreen(QWidget* w, const QImage& shot)
{
    const QImage own = w->grab().toImage();
    const QRect r = OnScreen(w);
    int same = 0, all = 0;
    for (int y = r.height() / 3; y < r.height() * 2 / 3; ++y) {
        for (int x = r.width() / 3; x < r.width() * 2 / 3; ++x) {
            ++all;
            same += (own.pixel(x, y) & 0xffffffu) == (shot.pixel(r.left() + x, r.top() + y) & 0xffffffu);
        }
    }
    return all > 0 && same * 10 >= all * 9;
}

// The visible touch controls of the window and the video's time label lie
// on a `size` screen and none overlaps another.
void ExpectLaidOut(CFolivarDlg* dlg, const QSize& size)
{
    auto controls = TouchableControls(dlg);
    controls.emplace_back(dlg->Tree(), OnScreen(dlg->Tree()));
    if (QLabel* time = dlg->Video().TimeLabel(); time->isVisible())
        controls.emplace_back(time, OnScreen(time));
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(controls[i].second))
            << controls[i].first->accessibleName().toStdString() << " is cut off";
        for (size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
                << controls[i].first->accessibleName().toStdString() << " overlaps "
                << controls[j].first->accessibleName().toStdString();
        }
    }
}

}  // namespace

// The button sits at one place below the tree at both screen sizes, large
// enough for a finger and a sticker, on the screen and over nothing else,
// and no category moves it.
TEST_F(AccessModesTest, TheButtonHasAFixedPlaceInTheBand)
{
    const QSize sizes[] = {{1920, 1080}, {1024, 768}};
    for (const QSize& size : sizes) {
        Show(size.width(), size.height());
        m_dlg->OnPaper();
        Pump(100);
        QWidget* b = m_dlg->AccessButton();
        ASSERT_TRUE(b->isVisible()) << size.width();
        EXPECT_EQ(b->accessibleName(), QStringLiteral("无障碍"));
        EXPECT_GE(b->width(), 64);
        EXPECT_GE(b->height(), 64);
        const QRect place(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(QRect(0, 0, size.width(), size.height()).contains(place)) << size.width();
        // In the band, below the tree.
        const QRect tree(m_dlg->Tree()->mapToGlobal(QPoint(0, 0)), m_dlg->Tree()->size());
        EXPECT_GE(place.top(), tree.bottom()) << size.width();
        EXPECT_LE(place.right(), tree.right()) << size.width();
        for (const auto& [w, r] : TouchableControls(m_dlg.get())) {
            if (w != b) {
                EXPECT_FALSE(r.intersects(place)) << w->accessibleName().toStdString() << " at " << size.width();
            }
        }
        for (void (CFolivarDlg::*command)() :
             {&CFolivarDlg::OnArticle, &CFolivarDlg::OnVideo, &CFolivarDlg::OnPicture, &CFolivarDlg::OnPaper}) {
            (m_dlg.get()->*command)();
            Pump(50);
            EXPECT_EQ(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()), place)
                << "moved with category " << m_dlg->Category();
        }
    }
}

// A tap opens the panel with its two switches and "关闭"; the switches turn
// the modes on; "关闭" closes it.
TEST_F(AccessModesTest, TheButtonOpensThePanelWithTwoSwitches)
{
    Show(1920, 1080);
    ASSERT_TRUE(SpeakerReady());
    CAccessPanel* panel = m_dlg->AccessPanel();
    EXPECT_FALSE(panel->isVisible());
    tap(center(m_dlg->AccessButton()));
    ASSERT_TRUE(Until([&] { return panel->isVisible(); }));
    const QRect screen(0, 0, 1920, 1080);
    for (QPushButton* b : {panel->LargeTextSwitch(), panel->ReadAloudSwitch(), panel->CloseButton()}) {
        EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->accessibleName().toStdString();
        EXPECT_GE(b->height(), 64) << b->accessibleName().toStdString();
        EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }
    EXPECT_EQ(panel->LargeTextSwitch()->accessibleName(), QStringLiteral("大字"));
    EXPECT_EQ(panel->ReadAloudSwitch()->accessibleName(), QStringLiteral("朗读"));
    EXPECT_EQ(panel->CloseButton()->accessibleName(), QStringLiteral("关闭"));
    screenshot(QStringLiteral("access-panel-1920"));

    tap(center(panel->LargeTextSwitch()));
    ASSERT_TRUE(Until([&] { return m_dlg->IsLargeText(); }));
    EXPECT_TRUE(panel->LargeTextSwitch()->isChecked());
    tap(center(panel->ReadAloudSwitch()));
    ASSERT_TRUE(Until([&] { return m_dlg->IsReadAloud(); }));
    EXPECT_TRUE(m_log.Says(QStringLiteral("朗读已打开")));
    // With read-aloud on, "关闭" is said on the first touch and closes on the second.
    tap(center(panel->CloseButton()));
    EXPECT_TRUE(m_log.Says(QStringLiteral("关闭")));
    EXPECT_TRUE(panel->isVisible());
    tap(center(panel->CloseButton()));
    EXPECT_TRUE(Until([&] { return !panel->isVisible(); }));
}

// Holding the button for two seconds turns read-aloud on, and again off,
// saying so each time, without opening the panel.
TEST_F(AccessModesTest, ALongPressTurnsReadAloudOnAndOff)
{
    Show(1920, 1080);
    ASSERT_TRUE(SpeakerReady());
    LongPress(m_dlg->AccessButton(), QStringLiteral("朗读已打开"));
    EXPECT_TRUE(m_dlg->IsReadAloud());
    EXPECT_FALSE(m_dlg->AccessPanel()->isVisible()) << "the release of a long press opened the panel";
    LongPress(m_dlg->AccessButton(), QStringLiteral("朗读已关闭"));
    EXPECT_FALSE(m_dlg->IsReadAloud());
    EXPECT_FALSE(m_dlg->AccessPanel()->isVisible());
    // A short tap is still a tap.
    tap(center(m_dlg->AccessButton()));
    EXPECT_TRUE(Until([&] { return m_dlg->AccessPanel()->isVisible(); }));
}

// With read-aloud on, the first touch on a control or a tree row says what
// it is and does nothing else; a second touch on it within 3 s uses it.
TEST_F(AccessModesTest, AFirstTouchSpeaksAndASecondUses)
{
    Show(1920, 1080);
    ASSERT_TRUE(SpeakerReady());
    m_dlg->SetReadAloud(true);
    ASSERT_TRUE(m_log.Says(QStringLiteral("朗读已打开")));

    CButtonST* article = m_dlg->Button(IDC_ARTICLE);
    tap(center(article));
    ASSERT_TRUE(m_log.Says(QStringLiteral("文章")));
    Pump(300);
    EXPECT_EQ(m_dlg->Category(), CAT_PAPER) << "the first touch used the button";
    tap(center(article));
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE; }));

    // Touching another control in between starts over.
    m_dlg->OnPaper();
    ASSERT_TRUE(Until([&] { return newspaperRow() != nullptr; }, 10000));
    tap(center(m_dlg->Button(IDC_VIDEO)));
    ASSERT_TRUE(m_log.Says(QStringLiteral("影音")));
    tap(center(m_dlg->Button(IDC_PICTURE)));
    ASSERT_TRUE(m_log.Says(QStringLiteral("图片")));
    Pump(300);
    EXPECT_EQ(m_dlg->Category(), CAT_PAPER);

    // A tree row says its name and what it is; the second touch opens it
    // and says its title.
    const QRect row = m_dlg->Tree()->ItemRowRect(newspaperRow());
    const QPoint rowAt = m_dlg->Tree()->viewport()->mapToGlobal(QPoint(60, row.center().y()));
    const int before = m_log.Said().size();
    tap(rowAt);
    ASSERT_TRUE(m_log.Says(QStringLiteral("晨报，报纸")));
    Pump(300);
    EXPECT_NE(m_dlg->Tree()->currentItem(), newspaperRow()) << "the first touch opened the row";
    tap(rowAt);
    ASSERT_TRUE(Until([&] { return m_dlg->Tree()->currentItem() == newspaperRow(); }));
    ASSERT_TRUE(Until([&] { return m_log.Said().mid(before).contains(QStringLiteral("晨报")); }));

    // Without read-aloud a touch uses the control at once.
    m_dlg->SetReadAloud(false);
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    EXPECT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE; }));
}

// The idle return ends both modes and the speech: the next visitor starts
// in the normal mode.
TEST_F(AccessModesTest, TheReturnToTheStartEndsBothModes)
{
    Show(1920, 1080);
    ASSERT_TRUE(SpeakerReady());
    m_dlg->SetLargeText(true);
    m_dlg->SetReadAloud(true);
    tap(center(m_dlg->AccessButton()));
    tap(center(m_dlg->AccessButton()));
    ASSERT_TRUE(Until([&] { return m_dlg->AccessPanel()->isVisible(); }));
    m_dlg->Speaker().Say(QStringLiteral("这是一段需要一些时间才能读完的文字，读者离开以后它不应该继续。"));
    ASSERT_TRUE(Until([&] { return m_dlg->Speaker().IsSpeaking(); }));

    m_dlg->ReturnToStart();
    EXPECT_FALSE(m_dlg->IsLargeText());
    EXPECT_FALSE(m_dlg->IsReadAloud());
    EXPECT_FALSE(m_dlg->Speaker().IsSpeaking());
    EXPECT_FALSE(m_dlg->AccessPanel()->isVisible());
    EXPECT_FALSE(m_dlg->AccessPanel()->LargeTextSwitch()->isChecked());
    EXPECT_FALSE(m_dlg->AccessPanel()->ReadAloudSwitch()->isChecked());
    // A touch now uses the control at once.
    tap(center(m_dlg->Button(IDC_VIDEO)));
    EXPECT_TRUE(Until([&] { return m_dlg->Category() == CAT_VIDEO; }));
}

// Large text at both screen sizes: the tree's rows and the band's captions
// grow to glyphs a low-vision reader can read (measured on the screen),
// light on black at a contrast of at least 7:1, touch targets of at least
// 60 pixels, nothing overlapping or off the screen; pages open at 150 %.
// Turned off, everything is as it was.
TEST_F(AccessModesTest, LargeTextGrowsAndContrastsWhatIsRead)
{
    for (const LargeTextSize& size : kLargeTextSizes) {
        SCOPED_TRACE(size.w);
        Show(size.w, size.h);
        m_dlg->OnPaper();
        ASSERT_TRUE(Until([&] { return newspaperRow() != nullptr; }, 10000));
        auto rowText = [&] {
            // The caption of the newspaper row, right of its icon.
            QTreeWidgetItem* row = newspaperRow();
            const QRect r = m_dlg->Tree()->visualItemRect(row);
            const int textLeft = r.left() + m_dlg->Tree()->iconSize().width() + 10;
            const QRect text(QPoint(textLeft, r.top()), QPoint(r.right(), r.bottom()));
            return QRect(m_dlg->Tree()->viewport()->mapToGlobal(text.topLeft()), text.size());
        };
        auto tileText = [&](QWidget* b) {
            // Inside the button's frame.
            return QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).adjusted(6, 6, -6, -6);
        };
        const TextLook normalRow = LookAt(ScreenShot(), rowText());

        tap(center(m_dlg->AccessButton()));
        ASSERT_TRUE(Until([&] { return m_dlg->AccessPanel()->isVisible(); }));
        screenshot(QStringLiteral("access-panel-%1").arg(size.w));
        tap(center(m_dlg->AccessPanel()->LargeTextSwitch()));
        ASSERT_TRUE(Until([&] { return m_dlg->IsLargeText(); }));
        tap(center(m_dlg->AccessPanel()->CloseButton()));
        ASSERT_TRUE(Until([&] { return !m_dlg->AccessPanel()->isVisible(); }));

        const QImage shot = ScreenShot();
        const TextLook row = LookAt(shot, rowText());
        EXPECT_GE(row.glyphHeight, size.minGlyph) << "tree row glyphs";
        EXPECT_GT(row.glyphHeight, normalRow.glyphHeight) << "the measurement does not see the text";
        EXPECT_GE(row.contrast, 7.0) << "tree row contrast";
        EXPECT_GE(m_dlg->Tree()->visualItemRect(newspaperRow()).height(), 60);
        for (int id : {IDC_PAPER, IDC_ARTICLE, IDC_VIDEO, IDC_PICTURE, IDC_ADMIN}) {
            CButtonST* b = m_dlg->Button(id);
            const TextLook caption = LookAt(shot, tileText(b));
            EXPECT_GE(caption.glyphHeight, size.minGlyph) << b->accessibleName().toStdString();
            EXPECT_GE(caption.contrast, 7.0) << b->accessibleName().toStdString();
            EXPECT_GE(b->height(), 60) << b->accessibleName().toStdString();
            EXPECT_GE(b->width(), 60) << b->accessibleName().toStdString();
        }
        // Nothing overlaps and everything lies on the screen, in every category.
        for (void (CFolivarDlg::*command)() :
             {&CFolivarDlg::OnArticle, &CFolivarDlg::OnVideo, &CFolivarDlg::OnPicture, &CFolivarDlg::OnPaper}) {
            (m_dlg.get()->*command)();
            Pump(200);
            screenshot(QStringLiteral("large-%1-cat%2").arg(size.w).arg(m_dlg->Category()));
            // The viewers' own overlay buttons float over the view, not over each other.
            ExpectLaidOut(m_dlg.get(), QSize(size.w, size.h));
        }
        // The home page at 150 %: the page lays itself out two thirds as wide.
        QWebEngineView* view = m_dlg->Browser()->view();
        ASSERT_TRUE(Until([&] { return !view->page()->isLoading(); }, 15000));
        int innerWidth = 0;
        bool answered = false;
        view->page()->runJavaScript(QStringLiteral("window.innerWidth"), [&](const QVariant& v) {
            innerWidth = v.toInt();
            answered = true;
        });
        ASSERT_TRUE(Until([&] { return answered; }, 10000));
        EXPECT_NEAR(innerWidth * 1.5, view->width(), 3.0);

        m_dlg->SetLargeText(false);
        const TextLook after = LookAt(ScreenShot(), rowText());
        EXPECT_EQ(after.glyphHeight, normalRow.glyphHeight);
        EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
        EXPECT_LT(m_dlg->Button(IDC_PAPER)->height(), 60) << "the band stayed large";
    }
}

// Every text of the high-contrast skin on the background it is written on
// reaches 7:1.
TEST(HighContrastSkin, EveryTextStandsOutAtSevenToOne)
{
    const platform::ui::SkinColours& s = platform::ui::kHighContrastSkin;
    struct Pair {
        const char* what;
        QRgb text, background;
    } pairs[] = {
        {"tree rows", s.treeText, s.treePanelTop},
        {"tree rows, lower", s.treeText, s.treePanelBottom},
        {"band captions", s.buttonTextOut, s.band},
        {"pressed band captions", s.buttonTextIn, s.brass},
        {"the selected row's frame", s.treeFrame, s.treePanelTop},
        {"panels", s.panelText, s.panel},
        {"switches turned on", s.buttonTextIn, s.panelButtonPressed},
        {"disabled switches", s.buttonDisabled, s.panel},
        {"title", s.titleText, s.band},
        {"fields", s.fieldText, s.field},
    };
    for (const Pair& p : pairs) {
        const double a = Luminance(p.text), b = Luminance(p.background);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 7.0) << p.what;
    }
}

// With read-aloud on, the viewers' "朗读" control reads what is shown: the
// page's main text, the PDF page's text. The log names the title and the
// length only. The video volume sets the speech volume.
TEST_F(AccessModesTest, TheReadControlReadsTheContent)
{
    m_dir.write("Storage/Paper/p/index.htm",
                "<html><head><title>开放时间</title></head><body><nav>导航</nav>"
                "<article>阅览室今天开放到晚上九点</article></body></html>");
    {
        const std::filesystem::path pdf = m_dir / "Storage/Article/A/one.pdf";
        std::filesystem::create_directories(pdf.parent_path());
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        QPainter p(&writer);
        p.drawText(300, 600, QStringLiteral("Opening hours until nine"));
    }
    Show(1920, 1080);
    ASSERT_TRUE(SpeakerReady());
    EXPECT_FALSE(m_dlg->ReadContentButton()->isVisible());
    m_dlg->SetReadAloud(true);
    QPushButton* read = m_dlg->ReadContentButton();
    ASSERT_TRUE(read->isVisible());
    EXPECT_GE(read->height(), 60);
    EXPECT_TRUE(QRect(m_dlg->ViewRect()).contains(read->geometry()));
    for (const auto& [w, r] : TouchableControls(m_dlg.get())) {
        if (w != read) {
            EXPECT_FALSE(r.intersects(QRect(read->mapToGlobal(QPoint(0, 0)), read->size())))
                << w->accessibleName().toStdString();
        }
    }

    m_dlg->Browser()->Navigate(m_dir.qpath("Storage/Paper/p/index.htm"));
    QWebEngineView* view = m_dlg->Browser()->view();
    ASSERT_TRUE(
        Until([&] { return view->title() == QStringLiteral("开放时间") && !view->page()->isLoading(); }, 15000));
    tap(center(read));
    ASSERT_TRUE(m_log.Says(QStringLiteral("朗读")));
    tap(center(read));
    ASSERT_TRUE(Until([&] { return m_dlg->Speaker().Spoken().last().contains(QStringLiteral("晚上九点")); }));
    EXPECT_TRUE(m_dlg->Speaker().Spoken().last().startsWith(QStringLiteral("开放时间")));
    EXPECT_FALSE(m_dlg->Speaker().Spoken().last().contains(QStringLiteral("导航"))) << "read beyond the article";
    EXPECT_TRUE(m_log.Says(QStringLiteral("网页正文（12 字）")));
    for (const QString& line : m_log.Said())
        EXPECT_FALSE(line.contains(QStringLiteral("晚上九点"))) << "the page's text reached the log";

    m_dlg->OnArticle();
    m_dlg->PdfLoadFile(m_dir.qpath("Storage/Article/A/one.pdf"));
    // The viewer holds no document until the loader hands one over.
    ASSERT_TRUE(Until(
        [&] {
            const QPdfDocument* doc = m_dlg->Pdf()->document();
            return doc && doc->pageCount() == 1;
        },
        15000));
    m_dlg->ReadContent();
    ASSERT_TRUE(Until([&] { return m_dlg->Speaker().Spoken().last().contains(QStringLiteral("until nine")); }));

    // The volume slider, moved by a visitor, carries the speech with it.
    CMySliderControl* volume = m_dlg->Video().Volume();
    volume->SetPos(-1000);
    emit volume->HScroll(volume, QAbstractSlider::SliderMove, -1000);
    EXPECT_NEAR(m_dlg->Speaker().Volume(), 0.316, 0.01);
    m_dlg->ReturnToStart();
    EXPECT_NEAR(m_dlg->Speaker().Volume(), std::pow(10.0, volume->GetPos() / 2000.0), 1e-6)
        << "the next visitor hears the start volume";
    EXPECT_GT(volume->GetPos(), -1000);
}

// Large text reaches every control a visitor meets besides the tree and
// the band: the buttons over the page, the video's row of controls with
// its time, and the one-button window of the video's full view, at both
// screen sizes, measured on the screen. Turned off, they are as before.
TEST_F(AccessModesTest, LargeTextReachesTheViewAndTheVideo)
{
    kmtest::MediaFolder clips;
    ASSERT_TRUE(kmtest::MakeMjpegAvi(clips / "1-red.avi", 50, 10, "red"));  // 5 s
    std::filesystem::create_directories(m_dir / "Storage/Vedio");
    std::filesystem::copy_file(clips / "1-red.avi", m_dir / "Storage/Vedio/1-red.avi");
    for (const LargeTextSize& size : kLargeTextSizes) {
        SCOPED_TRACE(size.w);
        Show(size.w, size.h);
        m_dlg->OnPaper();
        Pump(200);
        const QSize normalFullView = m_dlg->Button(IDC_FULLVIEW)->size();
        const int normalThumb = m_dlg->Video().Position()->GetThumbRect().width();
        m_dlg->SetLargeText(true);
        auto expectLarge = [&](QWidget* w, const QImage& shot, bool text) {
            SCOPED_TRACE(w->accessibleName().toStdString());
            EXPECT_GE(w->height(), 60);
            EXPECT_GE(w->width(), 60);
            const TextLook look = LookAt(shot, OnScreen(w).adjusted(6, 6, -6, -6));
            if (text) {
                EXPECT_GE(look.glyphHeight, size.minGlyph);
            }
            EXPECT_GE(look.contrast, 7.0);
        };
        QImage shot = ScreenShot();
        for (int id : {IDC_FULLVIEW, IDC_ACTUALSIZE}) {
            ASSERT_TRUE(m_dlg->Button(id)->isVisible()) << id;
            expectLarge(m_dlg->Button(id), shot, true);
        }

        // The video: play, the time, the position, the volume and 全屏 in
        // one row, each a finger high.
        tap(center(m_dlg->Button(IDC_VIDEO)));
        ASSERT_TRUE(Until([&] { return m_dlg->Video().State() == PlayState::Playing; }, 10000));
        CVideoView& view = m_dlg->Video();
        m_dlg->PauseVideo();
        shot = ScreenShot();
        screenshot(QStringLiteral("large-video-%1").arg(size.w));
        expectLarge(m_dlg->Button(IDC_PLAY), shot, false);
        expectLarge(m_dlg->Button(IDC_FULLVIEW), shot, true);
        ASSERT_TRUE(view.TimeLabel()->isVisible());
        EXPECT_TRUE(view.TimeLabel()->text().endsWith(QStringLiteral(" / 0:05")))
            << view.TimeLabel()->text().toStdString();
        expectLarge(view.TimeLabel(), shot, true);
        for (CMySliderControl* slider : {view.Position(), view.Volume()}) {
            EXPECT_GE(slider->height(), 60) << slider->accessibleName().toStdString();
            EXPECT_GE(slider->GetThumbRect().width(), 30) << slider->accessibleName().toStdString();
            EXPECT_GE(LookAt(shot, OnScreen(slider)).contrast, 7.0) << slider->accessibleName().toStdString();
        }
        // Everything in the row lies between the video and the view's bottom.
        const QRect host = OnScreen(view.Host());
        for (QWidget* w : {static_cast<QWidget*>(m_dlg->Button(IDC_PLAY)), static_cast<QWidget*>(view.Position()),
                           static_cast<QWidget*>(view.Volume()), static_cast<QWidget*>(m_dlg->Button(IDC_FULLVIEW))}) {
            EXPECT_GT(OnScreen(w).top(), host.bottom()) << w->accessibleName().toStdString();
            EXPECT_LE(OnScreen(w).bottom(), m_dlg->ViewRect().bottom()) << w->accessibleName().toStdString();
        }
        ExpectLaidOut(m_dlg.get(), QSize(size.w, size.h));
        // A tap on the channel still moves the film there.
        tap(OnScreen(view.Position()).center() + QPoint(OnScreen(view.Position()).width() / 4, 0));
        EXPECT_TRUE(Until([&] { return view.Position()->GetPos() >= 3; })) << view.Position()->GetPos();

        // Full view: the one button left says "退出全屏" in large text.
        tap(center(m_dlg->Button(IDC_FULLVIEW)));
        CVideoFullScreen* full = view.FullScreenWindow();
        ASSERT_TRUE(Until([&] { return full->isVisible(); }));
        shot = ScreenShot();
        screenshot(QStringLiteral("large-video-full-%1").arg(size.w));
        expectLarge(full, shot, true);
        EXPECT_FALSE(view.TimeLabel()->isVisible());
        tap(center(full));
        ASSERT_TRUE(Until([&] { return !m_dlg->IsFullView(); }));

        m_dlg->SetLargeText(false);
        Pump(200);
        EXPECT_FALSE(view.TimeLabel()->isVisible());
        EXPECT_LT(m_dlg->Button(IDC_PLAY)->height(), 60) << "the video's row stayed large";
        EXPECT_EQ(m_dlg->Button(IDC_FULLVIEW)->size(), normalFullView);
        EXPECT_EQ(view.Position()->GetThumbRect().width(), normalThumb);
    }
}

// Large text reaches the keypad a visitor may open with 管理 and the
// question before the return: large keys and text, light on black.
TEST_F(AccessModesTest, LargeTextReachesTheKeypadAndTheQuestion)
{
    for (const LargeTextSize& size : kLargeTextSizes) {
        SCOPED_TRACE(size.w);
        Show(size.w, size.h);
        m_dlg->SetLargeText(true);

        // The keypad runs modally: it is looked at from inside its own loop.
        bool looked = false;
        QTimer poll;
        poll.setInterval(100);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* keypad = qobject_cast<admin::CDlgPassword*>(QApplication::activeModalWidget());
            if (!keypad || !keypad->isVisible() || looked)
                return;
            looked = true;
            const QImage shot = ScreenShot();
            screenshot(QStringLiteral("large-keypad-%1").arg(size.w));
            for (int id : {1000, 1021, 1, 1022, 2}) {
                QWidget* key = keypad->Control(id);
                SCOPED_TRACE(key->accessibleName().toStdString());
                EXPECT_GE(key->height(), 60);
                const TextLook look = LookAt(shot, OnScreen(key).adjusted(6, 6, -6, -6));
                EXPECT_GE(look.glyphHeight, size.minGlyph);
                EXPECT_GE(look.contrast, 7.0);
            }
            EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(OnScreen(keypad)));
            keypad->reject();
        });
        poll.start();
        tap(center(m_dlg->Button(IDC_ADMIN)));
        ASSERT_TRUE(Until([&] { return looked && !QApplication::activeModalWidget(); }, 10000));
        poll.stop();

        m_dlg->SetIdleWarning(5000);
        m_dlg->SetIdleTimeout(500);
        QWidget* question = nullptr;
        ASSERT_TRUE(Until(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->accessibleName() == QStringLiteral("还在阅读吗？") && w->isVisible())
                        question = w;
                return question != nullptr;
            },
            10000));
        const QImage shot = ScreenShot();
        screenshot(QStringLiteral("large-question-%1").arg(size.w));
        for (QWidget* w : question->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            SCOPED_TRACE(w->accessibleName().toStdString());
            const TextLook look = LookAt(shot, OnScreen(w).adjusted(6, 6, -6, -6));
            EXPECT_GE(look.glyphHeight, size.minGlyph);
            EXPECT_GE(look.contrast, 7.0);
        }
        m_dlg->SetIdleTimeout(0);
        xinput::tap(center(m_dlg->Tree()));
        ASSERT_TRUE(Until([&] { return !question->isVisible(); }, 5000));
        m_dlg->SetLargeText(false);
    }
}

// In the video's and the wall's full view the "无障碍" button stays where
// the sticker is, above the film or the pictures, and opens its panel
// above them too.
TEST_F(AccessModesTest, TheButtonStaysAboveTheFullViews)
{
    kmtest::MediaFolder clips;
    ASSERT_TRUE(kmtest::MakeMjpegAvi(clips / "1-red.avi", 100, 10, "red"));  // 10 s
    std::filesystem::create_directories(m_dir / "Storage/Vedio");
    std::filesystem::copy_file(clips / "1-red.avi", m_dir / "Storage/Vedio/1-red.avi");
    Show(1920, 1080);
    CAccessButton* button = m_dlg->AccessButton();
    const QRect place = OnScreen(button);

    tap(center(m_dlg->Button(IDC_VIDEO)));
    ASSERT_TRUE(Until([&] { return m_dlg->Video().State() == PlayState::Playing; }, 10000));
    tap(center(m_dlg->Button(IDC_FULLVIEW)));
    ASSERT_TRUE(Until([&] { return m_dlg->Video().FullScreenWindow()->isVisible(); }));
    ASSERT_TRUE(OnScreen(m_dlg->Video().Host()).intersects(place)) << "the film does not reach the button";
    EXPECT_EQ(OnScreen(button), place);
    ASSERT_TRUE(Until([&] { return SeenOnScreen(button, ScreenShot()); }, 3000)) << "the film covers the button";
    screenshot(QStringLiteral("access-video-full"));
    tap(center(button));
    ASSERT_TRUE(Until([&] { return m_dlg->AccessPanel()->isVisible(); }));
    EXPECT_TRUE(Until([&] { return SeenOnScreen(m_dlg->AccessPanel()->LargeTextSwitch(), ScreenShot()); }, 3000))
        << "the film covers the panel";
    tap(center(m_dlg->AccessPanel()->CloseButton()));
    ASSERT_TRUE(Until([&] { return !m_dlg->AccessPanel()->isVisible(); }));
    tap(center(m_dlg->Video().FullScreenWindow()));
    ASSERT_TRUE(Until([&] { return !m_dlg->IsFullView(); }));

    std::filesystem::create_directories(m_dir / "Storage/Picture/相册");
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(m_dir.qpath("Storage/Picture/相册/a.jpg")));
    tap(center(m_dlg->Button(IDC_PICTURE)));
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_PICTURE && m_dlg->WallSurface()->isVisible(); }, 10000));
    tap(center(m_dlg->Button(IDC_FULLVIEW)));
    ASSERT_TRUE(Until([&] { return m_dlg->IsFullView(); }));
    EXPECT_EQ(OnScreen(button), place);
    ASSERT_TRUE(Until([&] { return SeenOnScreen(button, ScreenShot()); }, 3000)) << "the wall covers the button";
    screenshot(QStringLiteral("access-wall-full"));
    tap(center(button));
    EXPECT_TRUE(Until([&] { return m_dlg->AccessPanel()->isVisible(); }));
}

// In large text an article opens at the view's width or wider: a zoom left
// narrower by a pinch or by 实际大小 gives way to the width, a visitor's own
// wider zoom stays. Without large text the viewer keeps its zoom as before.
TEST_F(AccessModesTest, LargeTextShowsArticlesAtTheViewsWidth)
{
    for (const char* name : {"one.pdf", "two.pdf"}) {
        const std::filesystem::path pdf = m_dir / "Storage/Article/A" / name;
        std::filesystem::create_directories(pdf.parent_path());
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        QPainter p(&writer);
        p.drawText(300, 600, QString::fromLatin1(name));
    }
    Show(1920, 1080);
    m_dlg->OnArticle();
    CPdfreader* reader = m_dlg->Pdf();
    auto open = [&](const char* name) {
        m_dlg->PdfLoadFile(m_dir.qpath(std::string("Storage/Article/A/") + name));
        return Until([&] { return reader->src().endsWith(QString::fromLatin1(name)); }, 10000);
    };
    // The page's width on the screen against the width between the view's margins.
    auto widthRatio = [&] {
        const QSizeF points = reader->document()->pagePointSize(0);
        const double page = reader->EffectiveZoom() * points.width() * reader->logicalDpiX() / 72.0;
        const QMargins margins = reader->view()->documentMargins();
        return page / (reader->view()->viewport()->width() - margins.left() - margins.right());
    };
    ASSERT_TRUE(open("one.pdf"));
    reader->setZoom(50.0f);
    ASSERT_LT(widthRatio(), 0.9);
    m_dlg->SetLargeText(true);
    EXPECT_NEAR(widthRatio(), 1.0, 0.01) << "switching large text on";
    reader->setZoom(50.0f);
    ASSERT_TRUE(open("two.pdf"));
    EXPECT_NEAR(widthRatio(), 1.0, 0.01) << "the next article";
    m_dlg->OnActualSize();  // 100 % is narrower than this view
    EXPECT_NEAR(widthRatio(), 1.0, 0.01) << "实际大小";
    reader->setZoom(300.0f);
    const double wide = widthRatio();
    ASSERT_GT(wide, 1.2);
    m_dlg->SetLargeText(true);
    EXPECT_NEAR(widthRatio(), wide, 0.01) << "a wider zoom was taken away";

    m_dlg->SetLargeText(false);
    reader->setZoom(50.0f);
    ASSERT_TRUE(open("one.pdf"));
    EXPECT_LT(widthRatio(), 0.9) << "the normal mode's zoom changed";
}
