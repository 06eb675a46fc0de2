// The kiosk over a Storage tree full of what careless editing, a failing
// disk or a cut copy leaves behind: for every arrangement the window keeps
// running, answers at once after every step, and changes nothing in Storage.
#include "common/BadInputs.h"
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CPdfreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using shell::CFolivarDlg;

namespace {

namespace fs = std::filesystem;
using badinputs::Kind;

void WritePdf(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    const fs::path temp = file.parent_path() / "writing.tmp";
    {
        QPdfWriter writer(QString::fromStdString(temp.string()));
        QPainter p(&writer);
        p.drawText(100, 100, QStringLiteral("一页"));
    }
    fs::rename(temp, file);  // the writer cannot spell every name
}

void WriteJpeg(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(QString::fromStdString(file.string()), "JPEG");
}

std::string Noise(size_t n)
{
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(random());
    return s;
}

// A PNG whose header claims 65535 x 65535 pixels and holds nothing more.
std::string HugePngHeader()
{
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xff\xff\0\0\xff\xff\x08\x06\0\0\0", 29);
    s += std::string(4, '\0');  // checksum
    return s;
}

// The odd names a file may have: bytes, not text.
const std::string kOddNames[] = {"line\nbreak", "quote\"s'", "back\\slash", "bad\xff\xfeutf8"};

// Every kind of broken content, in every category at once.
void BadContent(const TempDir& dir)
{
    const auto half = [](const fs::path& file) {
        const std::string whole = TempDir::read(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size() / 2));
    };
    // Articles: non-files, empty, cut and noise PDFs; odd names; deep
    // folders; a folder link back up.
    for (Kind kind : {Kind::Fifo, Kind::DanglingLink, Kind::LinkLoop})
        badinputs::Make(kind, dir / ("Storage/Article/Bad/" + std::string(badinputs::KindName(kind)) + ".pdf"));
    dir.write("Storage/Article/Bad/zero.pdf", "");
    dir.write("Storage/Article/Bad/noise.pdf", Noise(5000));
    WritePdf(dir / "Storage/Article/Bad/cut.pdf");
    half(dir / "Storage/Article/Bad/cut.pdf");
    for (const std::string& name : kOddNames)
        WritePdf(dir / "Storage/Article/Odd" / (name + ".pdf"));
    WritePdf(dir / "Storage/Article/Odd" / (std::string(251, 'n') + ".pdf"));
    fs::path deep = dir / "Storage/Article/Deep";
    for (int i = 0; i < 200; ++i)
        deep /= "d";
    WritePdf(deep / "deep.pdf");
    fs::create_symlink("..", dir / "Storage/Article/Bad/up");
    WritePdf(dir / "Storage/Article/Good/good.pdf");

    // Videos: a pipe sorted first, so it is the one opened with the
    // category; links, empty, noise and cut files; odd names.
    badinputs::Make(Kind::Fifo, dir / "Storage/Vedio/0 pipe.avi");
    badinputs::Make(Kind::DanglingLink, dir / "Storage/Vedio/dangling.avi");
    badinputs::Make(Kind::LinkLoop, dir / "Storage/Vedio/loop.avi");
    dir.write("Storage/Vedio/zero.avi", "");
    dir.write("Storage/Vedio/noise.wmv", Noise(20000));
    dir.write("Storage/Vedio/cut.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    for (const std::string& name : kOddNames)
        dir.write(fs::path("Storage/Vedio/Odd") / (name + ".mp3"), Noise(3000));
    fs::create_symlink("..", dir / "Storage/Vedio/Odd/up");

    // Pictures: one album of broken pictures, one good album.
    badinputs::Make(Kind::Fifo, dir / "Storage/Picture/Bad/pipe.jpg");
    badinputs::Make(Kind::DanglingLink, dir / "Storage/Picture/Bad/dangling.jpg");
    badinputs::Make(Kind::LinkLoop, dir / "Storage/Picture/Bad/loop.png");
    dir.write("Storage/Picture/Bad/zero.jpg", "");
    dir.write("Storage/Picture/Bad/noise.bmp", "BM" + Noise(4000));
    dir.write("Storage/Picture/Bad/huge.png", HugePngHeader());
    WriteJpeg(dir / "Storage/Picture/Bad/cut.jpg");
    half(dir / "Storage/Picture/Bad/cut.jpg");
    for (const std::string& name : kOddNames)
        WriteJpeg(dir / "Storage/Picture/Bad" / (name + ".jpg"));
    fs::create_symlink("..", dir / "Storage/Picture/Bad/up");
    WriteJpeg(dir / "Storage/Picture/Good/good.jpg");
}

// Settings files that are not files.
void SettingsAs(const TempDir& dir, Kind kind)
{
    badinputs::Make(kind, dir / "Storage/set.ini");
    badinputs::Make(kind, dir / "Storage/Paper/paper.ini");
    WritePdf(dir / "Storage/Article/Good/good.pdf");
}

struct Arrangement {
    const char* name;
    std::function<void(const TempDir&)> make;
};

const Arrangement kArrangements[] = {
    {"broken content everywhere", BadContent},
    {"settings files as folders", [](const TempDir& d) { SettingsAs(d, Kind::Folder); }},
    {"settings files as pipes", [](const TempDir& d) { SettingsAs(d, Kind::Fifo); }},
    {"settings files as dangling links", [](const TempDir& d) { SettingsAs(d, Kind::DanglingLink); }},
    {"settings files as link loops", [](const TempDir& d) { SettingsAs(d, Kind::LinkLoop); }},
    {"no Storage", [](const TempDir&) {}},
    {"Storage is a file", [](const TempDir& d) { d.write("Storage", "not a folder"); }},
};

class BadInputTest : public MainWindowFixture, public ::testing::WithParamInterface<Arrangement> {
protected:
    // The window answers: a timer posted now fires within two seconds.
    bool Answers()
    {
        bool fired = false;
        QTimer::singleShot(0, m_dlg.get(), [&fired] { fired = true; });
        return eventwait::Until([&] { return fired; }, 2000);
    }
    bool LoadersDone(int ms = 15000) { return WaitForLoaders(ms); }
    // Opens every file of the category shown, then each of `folders`.
    void OpenAll(int category, const QStringList& folders = {})
    {
        const QStringList files = m_dlg->Tree()->Content().Files();
        for (const QString& path : files) {
            SCOPED_TRACE(path.toStdString());
            m_dlg->Tree()->OpenItem(category, path);
            EXPECT_TRUE(LoadersDone());
            EXPECT_TRUE(Answers());
        }
        for (const QString& folder : folders) {
            SCOPED_TRACE(folder.toStdString());
            m_dlg->Tree()->OpenItem(category, folder);
            EXPECT_TRUE(LoadersDone());
            EXPECT_TRUE(Answers());
        }
    }
};

TEST_P(BadInputTest, TheKioskKeepsRunningAndStorageStaysAsItWas)
{
    GetParam().make(m_dir);
    const auto before = badinputs::Snapshot(m_dir / "Storage");
    badinputs::Watchdog watchdog(GetParam().name, std::chrono::seconds(240));

    // What a start reads first; anything unreadable means offline.
    EXPECT_EQ(catalogue::ReadOnlineFlag(m_dir.qpath("Storage/set.ini")), 0);
    OpenWindow();
    m_dlg->setGeometry(0, 0, 1280, 800);
    m_dlg->show();
    ASSERT_TRUE(Answers());

    m_dlg->OnPaper();
    EXPECT_TRUE(Answers());
    m_dlg->OnArticle();
    EXPECT_TRUE(LoadersDone());
    OpenAll(CAT_ARTICLE);
    m_dlg->OnVideo();
    EXPECT_TRUE(Answers());
    OpenAll(CAT_VIDEO);
    m_dlg->OnPicture();
    EXPECT_TRUE(LoadersDone());
    OpenAll(CAT_PICTURE, {QStringLiteral("./Storage/Picture/Bad"), QStringLiteral("./Storage/Picture/Good")});

    // After all that, a good article still opens.
    if (fs::exists(m_dir / "Storage/Article/Good/good.pdf")) {
        m_dlg->OnArticle();
        EXPECT_TRUE(LoadersDone());
        m_dlg->Tree()->OpenItem(CAT_ARTICLE, QStringLiteral("./Storage/Article/Good/good.pdf"));
        EXPECT_TRUE(eventwait::Until([&] { return m_dlg->Pdf()->src().endsWith(QStringLiteral("good.pdf")); }, 15000))
            << m_dlg->Pdf()->src().toStdString();
    }
    m_dlg->OnPaper();
    EXPECT_TRUE(LoadersDone());
    EXPECT_TRUE(Answers());
    EXPECT_EQ(badinputs::Snapshot(m_dir / "Storage"), before);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, BadInputTest, ::testing::ValuesIn(kArrangements),
                         [](const ::testing::TestParamInfo<Arrangement>& arrangement) {
                             std::string name;
                             for (const char* c = arrangement.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
