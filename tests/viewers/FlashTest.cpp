// The animation player: a hand-built Flash movie played by Ruffle, bad
// movies, and destroying and re-creating the player window.

#include "demo/Fixtures.h"
#include "common/TempDir.h"
#include "viewers/CFlash.h"
#include "viewers/NavigationPolicy.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using viewers::CFlash;

namespace {

constexpr int kTimeout = 60000;  // Ruffle compiles its WebAssembly on first use

class Flash : public testing::Test {
protected:
    static void SetUpTestSuite() { CFlash::SetRuntimeFolder(qEnvironmentVariable("FOLIVAR_BIN_DIR") + "/ruffle"); }
    void SetUp() override
    {
        // The movies live in the test's folder, which stands for Storage.
        viewers::SetStorageFolder(dir.qpath());
        window.resize(640, 480);
        window.show();
        flash.Create(QStringLiteral("Flashplayer"), true, QRect(0, 0, 550, 400), &window, CFlash::IDC);
        dir.write("movie.swf", demo::fixtures::SwfMovie().toStdString());
        dir.write("garbage.swf", std::string("this is not a Flash movie at all, just text\n"));
    }

    void TearDown() override { viewers::SetStorageFolder({}); }

    // The text the player page shows (empty when its stage is empty).
    QString StageChildren()
    {
        QVariant result;
        bool bDone = false;
        flash.findChild<QWebEngineView*>()->page()->runJavaScript(
            "String(document.getElementById('stage').childElementCount)", [&](const QVariant& v) {
                result = v;
                bDone = true;
            });
        EXPECT_TRUE(QTest::qWaitFor([&] { return bDone; }, kTimeout));
        return result.toString();
    }

    TempDir dir;
    QWidget window;
    CFlash flash{&window};
};

}  // namespace

TEST_F(Flash, PlaysAHandBuiltMovie)
{
    const QString strMovie = dir.qpath("movie.swf");
    QSignalSpy loaded(&flash, &CFlash::MovieLoaded);
    QSignalSpy failed(&flash, &CFlash::MovieFailed);
    flash.LoadMovie(0, strMovie);
    flash.Play();
    EXPECT_EQ(flash.Movie(), strMovie);
    ASSERT_TRUE(loaded.wait(kTimeout)) << "Ruffle did not report the movie";
    EXPECT_EQ(loaded.at(0).at(0).toString(), strMovie);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(flash.MovieState(), CFlash::State::Loaded);
    EXPECT_EQ(StageChildren(), QStringLiteral("1"));
    // Layers other than 0 are not ours to fill.
    flash.LoadMovie(1, dir.qpath("garbage.swf"));
    EXPECT_EQ(flash.Movie(), strMovie);
}

TEST_F(Flash, BadMoviesLeaveAnEmptyStageAndTheWindowCanBeRebuilt)
{
    const QString strGood = dir.qpath("movie.swf");
    {
        // Cut after the header: right signature, broken body.
        const QByteArray swf = demo::fixtures::SwfMovie();
        dir.write("cut.swf", swf.left(swf.size() / 2).toStdString());
    }
    // A movie plays first, so the first bad one must also clear the stage.
    {
        QSignalSpy loaded(&flash, &CFlash::MovieLoaded);
        flash.LoadMovie(0, strGood);
        ASSERT_TRUE(loaded.wait(kTimeout));
        ASSERT_EQ(StageChildren(), QStringLiteral("1"));
    }
    // A good movie outside Storage is not the kiosk's to play.
    TempDir outside;
    outside.write("movie.swf", demo::fixtures::SwfMovie().toStdString());
    for (const QString& strMovie :
         {dir.qpath("garbage.swf"), dir.qpath("no-such.swf"), dir.qpath("cut.swf"), outside.qpath("movie.swf")}) {
        SCOPED_TRACE(strMovie.toStdString());
        QSignalSpy failed(&flash, &CFlash::MovieFailed);
        flash.LoadMovie(0, strMovie);
        flash.Play();
        ASSERT_TRUE(failed.count() == 1 || failed.wait(kTimeout));
        ASSERT_TRUE(QTest::qWaitFor([&] { return flash.IsPlayerReady(); }, kTimeout));
        EXPECT_EQ(flash.MovieState(), CFlash::State::Failed);
        EXPECT_EQ(flash.Movie(), strMovie);
        EXPECT_EQ(StageChildren(), QStringLiteral("0"));
    }
    // Network addresses are never played.
    QSignalSpy failed(&flash, &CFlash::MovieFailed);
    flash.LoadMovie(0, QStringLiteral("http://example.org/book.swf"));
    EXPECT_EQ(failed.count(), 1);

    // Destroy the window and create it again, as for "book.swf".
    flash.DestroyWindow();
    EXPECT_FALSE(flash.IsWindow());
    EXPECT_EQ(flash.Movie(), QString());
    flash.Create(QStringLiteral("Flashplayer"), true, QRect(10, 10, 500, 300), &window, CFlash::IDC);
    EXPECT_TRUE(flash.IsWindow());
    EXPECT_EQ(flash.geometry(), QRect(10, 10, 500, 300));
    QSignalSpy loaded(&flash, &CFlash::MovieLoaded);
    flash.LoadMovie(0, strGood);
    flash.Play();
    ASSERT_TRUE(loaded.wait(kTimeout));
    EXPECT_EQ(flash.Movie(), strGood);
}

TEST(FlashHeader, RecognisesFlashFiles)
{
    TempDir dir;
    const QByteArray swf = demo::fixtures::SwfMovie();
    dir.write("good.swf", swf.toStdString());
    QByteArray compressed = swf;
    compressed[0] = 'C';
    dir.write("cws.swf", compressed.toStdString());
    dir.write("short.swf", "FWS");
    dir.write("version0.swf", std::string("FWS\0\x20\0\0\0", 8));
    dir.write("text.swf", "hello world, not flash");
    dir.write("cut.swf", swf.left(swf.size() - 1).toStdString());
    EXPECT_TRUE(CFlash::LooksLikeSwf(dir.qpath("good.swf")));
    EXPECT_TRUE(CFlash::LooksLikeSwf(dir.qpath("cws.swf")));
    EXPECT_FALSE(CFlash::LooksLikeSwf(dir.qpath("short.swf")));
    EXPECT_FALSE(CFlash::LooksLikeSwf(dir.qpath("version0.swf")));
    EXPECT_FALSE(CFlash::LooksLikeSwf(dir.qpath("text.swf")));
    EXPECT_FALSE(CFlash::LooksLikeSwf(dir.qpath("cut.swf")));
    EXPECT_FALSE(CFlash::LooksLikeSwf(dir.qpath("none.swf")));
}

TEST_F(Flash, ANewSessionForgetsWhatMoviesStored)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.IsPlayerReady(); }, kTimeout));
    const auto eval = [&](const QString& script) {
        QVariant result;
        bool bDone = false;
        flash.findChild<QWebEngineView*>()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            bDone = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return bDone; }, kTimeout));
        return result.toString();
    };
    // What a movie's page could keep for the next visitor.
    EXPECT_EQ(eval("localStorage.setItem('score', '9'); localStorage.getItem('score')"), QStringLiteral("9"));

    flash.NewSession();
    EXPECT_TRUE(flash.IsWindow());
    EXPECT_FALSE(flash.isVisible()) << "the new window waits hidden for its category";
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.IsPlayerReady(); }, kTimeout));
    EXPECT_EQ(eval("String(localStorage.getItem('score'))"), QStringLiteral("null"));
    // The new page is confined as the first: a movie outside Storage fails.
    TempDir outside;
    outside.write("movie.swf", demo::fixtures::SwfMovie().toStdString());
    QSignalSpy failed(&flash, &CFlash::MovieFailed);
    flash.LoadMovie(0, outside.qpath("movie.swf"));
    EXPECT_EQ(failed.count(), 1);
    QSignalSpy loaded(&flash, &CFlash::MovieLoaded);
    flash.LoadMovie(0, dir.qpath("movie.swf"));
    EXPECT_TRUE(loaded.wait(kTimeout));
}
