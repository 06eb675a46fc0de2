// The upload page: choosing folders, copying them into Storage, refreshing.
#include "AdminTestSupport.h"
#include "admin/CArticleDlg.h"
#include "admin/CTabDlg.h"
#include "common/EventWait.h"
#include "common/TempDir.h"
#include "resources/resource.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <csignal>
#include <deque>
#include <sys/resource.h>
#include <optional>
#include <filesystem>
#include <gtest/gtest.h>

using admin::CArticleDlg;
using admin::CTabDlg;

namespace fs = std::filesystem;

namespace {

// Stands where the kiosk's main window stands: records each refresh and
// what was on disk when it came.
class MainWindowProbe final : public QDialog {
public:
    // Optional: an empty function is skipped. It runs inside the event handler, so whatever it
    // looks at is the state at the moment the refresh arrives.
    std::function<void()> onRefresh;
    int m_nRefreshes = 0;

protected:
    bool event(QEvent* e) override
    {
        // The number from resource.h serves directly as the Qt event type, so sender and probe
        // must use the same constant.
        if (e->type() == QEvent::Type(WM_REFRESHCATEGORY)) {
            ++m_nRefreshes;
            if (onRefresh)
                onRefresh();
            return true;
        }
        return QDialog::event(e);
    }
};

// Picker buttons 1000, 1001 and 1002 fill fields 1017, 1018 and 1019, whose folders land in
// Article, Vedio and Picture; 1022 starts the copy. Member order matters: m_dir comes first so
// that the folder is removed last, and m_console comes after m_main so that it is destroyed before
// the window it was given.
class UploadTest : public ::testing::Test {
protected:
    UploadTest()
    {
        for (const char* folder : {"Kiosk/Storage/Article", "Kiosk/Storage/Vedio", "Kiosk/Storage/Picture"})
            fs::create_directories(m_dir / folder);
        // Member initialisers run before this body, so the scope waits in an optional until the
        // loop above has made the folders.
        m_rootHolder.emplace(m_dir.qpath("Kiosk"));
        m_main.show();
        m_console = std::make_unique<CTabDlg>(&m_main);
        m_console->show();
        Tabs(m_console.get())->setCurrentIndex(1);
        // Replaces the folder dialog with a queue: each call takes one answer from the front. The
        // title is noted before the queue is looked at, so a call that finds no answer is still
        // recorded.
        Page()->SetFolderPicker([this](QWidget* parent, const QString& title) {
            m_titles << title;
            EXPECT_EQ(parent, Page());
            // A null string plays the cancelled dialog, which makes cancelling the default for a
            // test that queues nothing.
            if (m_answers.empty())
                return QString();
            const QString answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
    }

    CArticleDlg* Page() { return PageOf<CArticleDlg>(m_console.get()); }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Builds the path and creates nothing, so a test can pick a folder that is not on disk.
    QString Src(const char* rel) { return m_dir.qpath(rel); }

    TempDir m_dir;
    std::optional<ContentRootScope> m_rootHolder;  // the kiosk's folder, once it exists
    // Presses OK on each box from a timer; without it a click that opens a modal box would not
    // return.
    MessageBoxWatcher m_boxes;
    MainWindowProbe m_main;
    std::unique_ptr<CTabDlg> m_console;
    std::deque<QString> m_answers;
    QStringList m_titles;
};

TEST_F(UploadTest, NothingChosenStillRefreshesAndEmpties)
{
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_TRUE(m_boxes.texts.isEmpty());
    EXPECT_EQ(m_main.m_nRefreshes, 1);
    EXPECT_TRUE(fs::is_empty(m_dir / "Kiosk/Storage/Article"));
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1017)->text().isEmpty());
}

TEST_F(UploadTest, TwoFoldersTwoCopiesOneMessageOneRefresh)
{
    m_dir.write("Src/Papers/a.pdf", "pdf");
    // The nested folder shows that the copy descends, and that the chosen folder keeps its own
    // name: Src/Trip/day1/p.jpg becomes Picture/Trip/day1/p.jpg.
    m_dir.write("Src/Trip/day1/p.jpg", "jpg");
    m_answers = {Src("Src/Papers"), Src("Src/Trip")};
    Click(ControlOf<QPushButton>(Page(), 1000));
    Click(ControlOf<QPushButton>(Page(), 1002));
    EXPECT_EQ(m_titles, (QStringList{QStringLiteral("选择一个目录，点击确定完成选择"),
                                     QStringLiteral("选择一个目录，点击确定完成选择")}));
    EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), Src("Src/Papers"));
    EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1019)->text(), Src("Src/Trip"));
    EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1019)->text(), Src("Src/Trip"));

    // The refresh comes after the copies and the message, and the page
    // waits for it.
    bool copiedBeforeRefresh = false;
    // Starts at -1 so that a refresh that never came differs from one that came before any
    // message, which would give 0.
    int messagesBeforeRefresh = -1;
    m_main.onRefresh = [&] {
        copiedBeforeRefresh = fs::exists(m_dir / "Kiosk/Storage/Article/Papers/a.pdf")
                              && fs::exists(m_dir / "Kiosk/Storage/Picture/Trip/day1/p.jpg");
        messagesBeforeRefresh = int(m_boxes.texts.size());
    };
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_EQ(m_main.m_nRefreshes, 1);
    EXPECT_TRUE(copiedBeforeRefresh);
    EXPECT_EQ(messagesBeforeRefresh, 1);
    EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("上传完成")});
    EXPECT_TRUE(fs::is_empty(m_dir / "Kiosk/Storage/Vedio"));
    // Field 1018 was never filled and must be empty too.
    for (QLineEdit* field :
         {ControlOf<QLineEdit>(Page(), 1017), ControlOf<QLineEdit>(Page(), 1018), ControlOf<QLineEdit>(Page(), 1019)})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1017)->text().isEmpty()
                && ControlOf<QLineEdit>(Page(), 1019)->text().isEmpty());

    // Nothing chosen any more: a second press copies nothing, says nothing.
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_EQ(m_boxes.texts.size(), 1);
    EXPECT_EQ(m_main.m_nRefreshes, 2);
}

// Exactly two boxes, both reporting completion, also show that replacing a file asks no question.
TEST_F(UploadTest, UploadingAgainReplaces)
{
    m_dir.write("Src/Clips/a.avi", "first");
    m_answers = {Src("Src/Clips")};
    Click(ControlOf<QPushButton>(Page(), 1001));
    Click(ControlOf<QPushButton>(Page(), 1022));
    m_dir.write("Src/Clips/a.avi", "second");
    // The first upload emptied the field and used up the answer, so the folder has to be queued
    // and picked again.
    m_answers = {Src("Src/Clips")};
    Click(ControlOf<QPushButton>(Page(), 1001));
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_EQ(TempDir::read(m_dir / "Kiosk/Storage/Vedio/Clips/a.avi"), "second");
    EXPECT_EQ(m_boxes.texts, (QStringList{QStringLiteral("上传完成"), QStringLiteral("上传完成")}));
    EXPECT_EQ(m_main.m_nRefreshes, 2);
}

TEST_F(UploadTest, CancelledPickerEmptiesTheRow)
{
    // Src/Papers is never written: the field takes the picker's path as it is. The second, null
    // answer then clears it.
    m_answers = {Src("Src/Papers"), QString()};
    Click(ControlOf<QPushButton>(Page(), 1000));
    EXPECT_EQ(ControlOf<QLineEdit>(Page(), 1017)->text(), Src("Src/Papers"));
    Click(ControlOf<QPushButton>(Page(), 1000));
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1017)->text().isEmpty());
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1017)->text().isEmpty());
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

// The dot sits in "v.2" while the chosen folder, "Clips", has none. The refusal comes at the pick,
// before 1022 is pressed, and leaves the field empty, so the later upload has nothing to copy and
// adds no message.
TEST_F(UploadTest, DotInAParentFolderIsRefused)
{
    m_dir.write("Src/v.2/Clips/a.avi", "a");
    m_answers = {Src("Src/v.2/Clips")};
    Click(ControlOf<QPushButton>(Page(), 1001));
    EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("文件夹路径应不包含.扩展名")});
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1018)->text().isEmpty());
    EXPECT_TRUE(ControlOf<QLineEdit>(Page(), 1018)->text().isEmpty());
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_TRUE(fs::is_empty(m_dir / "Kiosk/Storage/Vedio"));
    EXPECT_EQ(m_boxes.texts.size(), 1);
}

// A source gone by the time of the upload is skipped without a word of its
// own; the upload still reports that it is done.
TEST_F(UploadTest, VanishedSourceIsSkipped)
{
    m_dir.write("Src/Gone/a.pdf", "a");
    m_dir.write("Src/Trip/p.jpg", "p");
    m_answers = {Src("Src/Gone"), Src("Src/Trip")};
    Click(ControlOf<QPushButton>(Page(), 1000));
    Click(ControlOf<QPushButton>(Page(), 1002));
    // Removed after the pick but before the upload, so the field still names it. Article must stay
    // empty, without even a bare "Gone" folder.
    fs::remove_all(m_dir / "Src/Gone");
    Click(ControlOf<QPushButton>(Page(), 1022));
    EXPECT_EQ(m_boxes.texts, QStringList{QStringLiteral("上传完成")});
    EXPECT_TRUE(fs::exists(m_dir / "Kiosk/Storage/Picture/Trip/p.jpg"));
    EXPECT_TRUE(fs::is_empty(m_dir / "Kiosk/Storage/Article"));
}

// A copy that fails at once: the progress window is gone before the
// failure message opens, and does not come back over it, so the message
// can be read and closed. Both ways a copy fails on its first file: the
// destination takes no more bytes, and the source cannot be read.
TEST_F(UploadTest, AFastFailureShowsItsMessageWithNoProgressWindow)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char* reason;
    };
    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    // By default SIGXFSZ ends the process; ignored, the write past the limit fails with EFBIG and
    // the copy can report it.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const Case cases[] = {
        {"destination full",
         [&] {
             // Written before the limit drops, because the limit holds for the whole process: of
             // these 262144 bytes, a file could take just 4096 afterwards.
             m_dir.write("Src/Clips/a.avi", std::string(256 * 1024, 'v'));
             // Copying the old limit keeps its hard value; lowering the soft one alone lets undo
             // raise it again without privileges.
             rlimit small = oldLimit;
             small.rlim_cur = 4096;  // every write past this fails, as on a full disk
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { ::setrlimit(RLIMIT_FSIZE, &oldLimit); }, "File too large"},
        {"first file unreadable",
         [&] {
             // A file that opens but whose first read fails with an I/O error.
             fs::create_directories(m_dir / "Src/Clips");
             // Reading starts at address 0 of the process's own memory, which is not mapped, hence
             // the I/O error after a successful open.
             fs::create_symlink("/proc/self/mem", m_dir / "Src/Clips/a.avi");
         },
         [] {}, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's a.avi, since create_symlink throws when the name is taken.
        fs::remove_all(m_dir / "Src");
        m_boxes.texts.clear();
        int progressWindowsWithMessage = -1;
        bool progressShownOverMessage = false;
        bool messageFits = false;
        m_boxes.onShown = [&](QMessageBox* box) {
            // A path has nowhere to wrap: the box must be wide enough for it.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            // Checks the failure box alone, measuring its first line. If the label is not found,
            // messageFits stays false and the test fails.
            if (label && box->text().startsWith(QStringLiteral("无法复制")))
                messageFits = label->contentsRect().width()
                              >= label->fontMetrics().horizontalAdvance(box->text().split(u'\n').first());
            const auto progressWindows = [] {
                int n = 0;
                // Counts hidden progress windows as well, since one that still exists could show
                // itself later; the wait below looks for visible ones.
                for (QWidget* w : QApplication::topLevelWidgets())
                    n += qobject_cast<QProgressDialog*>(w) != nullptr;
                return n;
            };
            progressWindowsWithMessage = progressWindows();
            // Longer than the progress window's show-after delay.
            eventwait::Until(
                [&] {
                    // In a passing run this never holds, so each box stays open for the full wait.
                    for (QWidget* w : QApplication::topLevelWidgets())
                        progressShownOverMessage |= qobject_cast<QProgressDialog*>(w) && w->isVisible();
                    return progressShownOverMessage;
                },
                800);
        };
        m_answers = {Src("Src/Clips")};
        Click(ControlOf<QPushButton>(Page(), 1001));
        // Arranged after the pick and undone right after the upload, so the lowered limit covers
        // little besides the copy. Undoing comes before the ASSERT, which may leave the test
        // early.
        c.arrange();
        Click(ControlOf<QPushButton>(Page(), 1022));
        c.undo();
        // The callback refers to locals of this round, so it must not outlive them.
        m_boxes.onShown = nullptr;
        // Fatal on a mismatch, because the lines below index both texts. The failure comes first,
        // then the usual completion message.
        ASSERT_EQ(m_boxes.texts.size(), 2);
        EXPECT_TRUE(m_boxes.texts[0].startsWith(QStringLiteral("无法复制“%1”：").arg(Src("Src/Clips/a.avi"))))
            << m_boxes.texts[0].toStdString();
        EXPECT_TRUE(m_boxes.texts[0].contains(QString::fromLatin1(c.reason))) << m_boxes.texts[0].toStdString();
        EXPECT_EQ(m_boxes.texts[1], QStringLiteral("上传完成"));
        EXPECT_EQ(progressWindowsWithMessage, 0);
        EXPECT_TRUE(messageFits) << "the message is cut off";
        EXPECT_FALSE(progressShownOverMessage);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QProgressDialog*>(w)) << "a progress window outlived its copy";
        // Nothing half-copied is left where the copy went.
        EXPECT_FALSE(fs::exists(m_dir / "Kiosk/Storage/Vedio/Clips/a.avi"));
        // Folders may remain, but any other entry fails, including a temporary under another name.
        for (const auto& e : fs::recursive_directory_iterator(m_dir / "Kiosk/Storage"))
            EXPECT_TRUE(e.is_directory()) << e.path();
    }
    std::signal(SIGXFSZ, oldSignal);
}

}  // namespace
