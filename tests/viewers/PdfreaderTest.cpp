// The PDF viewer: loading from a worker thread, bad files, zoom, toolbar.

#include "demo/Fixtures.h"
#include "common/BadInputs.h"
#include "common/TempDir.h"
#include "platform/files/Paths.h"
#include "viewers/CPdfreader.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Runs LoadFile on a thread of its own, as the article loader does, and
// returns its result once the thread has ended.
bool LoadOnWorker(CPdfreader* pReader, const QString& strPath)
{
    std::atomic<bool> bDone{false};
    bool bResult = false;
    std::thread worker([&] {
        bResult = pReader->LoadFile(strPath);
        bDone = true;
    });
    // Keep the GUI thread's loop turning while the worker runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bDone.load(); }, 20000));
    worker.join();
    return bResult;
}

}  // namespace

TEST(Pdfreader, LoadsOnAWorkerThreadAndReportsTheFile)
{
    TempDir dir;
    const QString strPath = dir.qpath("三页.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strPath, QStringLiteral("Test"), 3, {}));

    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    QSignalSpy shown(&reader, &CPdfreader::DocumentShown);
    EXPECT_TRUE(LoadOnWorker(&reader, strPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strPath; }, 10000));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(1).toBool());

    QPdfDocument* doc = reader.document();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->thread(), reader.thread());
    EXPECT_NE(doc->parent(), reader.view());
    EXPECT_EQ(reader.view()->document(), doc);

    // A second document replaces the first.
    const QString strOther = dir.qpath("one.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strOther, QStringLiteral("Test"), 1, {}));
    EXPECT_TRUE(LoadOnWorker(&reader, strOther));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strOther; }, 10000));
    EXPECT_EQ(reader.document()->pageCount(), 1);
}

TEST(Pdfreader, BadFilesLeaveTheViewerEmpty)
{
    TempDir dir;
    const QString strGood = dir.qpath("good.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strGood, QStringLiteral("Test"), 2, {}));
    dir.write("corrupt.pdf",
              "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "garbage garbage garbage\n%%EOF\n");
    dir.write("empty.pdf", "");
    dir.write("notes.pdf", std::string(1000, '\x7f'));
    // A real PDF cut off half way.
    {
        const std::string whole = TempDir::read(strGood.toStdString());
        dir.write("cut.pdf", whole.substr(0, whole.size() / 2));
    }

    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    const char* bad[] = {"corrupt.pdf", "empty.pdf", "notes.pdf", "cut.pdf", "missing.pdf", ""};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reader.LoadFile(strGood));
        ASSERT_EQ(reader.src(), strGood);
        const QString strBad = *name ? dir.qpath(name) : QString();
        QSignalSpy shown(&reader, &CPdfreader::DocumentShown);
        EXPECT_FALSE(LoadOnWorker(&reader, strBad));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000));
        EXPECT_FALSE(shown.at(0).at(1).toBool());
        EXPECT_EQ(reader.src(), QString());
        EXPECT_EQ(reader.document(), nullptr);
        EXPECT_EQ(reader.view()->document(), nullptr);
        QTest::qWait(20);  // let it paint the empty state
    }
    // The viewer still works afterwards.
    EXPECT_TRUE(LoadOnWorker(&reader, strGood));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strGood; }, 10000));
}

// What stands on a PDF's name may not be a file: each is refused at once
// (a pipe with no writer would hold the loader for good), and the next
// good PDF opens.
TEST(Pdfreader, NonFilesAreRefusedWithoutWaiting)
{
    using badinputs::Kind;
    TempDir dir;
    const QString strGood = dir.qpath("good.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strGood, QStringLiteral("Test"), 2, {}));
    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    for (Kind kind : {Kind::Fifo, Kind::Folder, Kind::DanglingLink, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        const auto bad = dir / (std::string(badinputs::KindName(kind)) + ".pdf");
        badinputs::Make(kind, bad);
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(30));
        EXPECT_FALSE(LoadOnWorker(&reader, QString::fromStdString(bad.string())));
        EXPECT_TRUE(LoadOnWorker(&reader, strGood));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strGood; }, 10000));
    }
}

// File names are bytes: odd ones open like any other.
TEST(Pdfreader, OddFileNamesOpen)
{
    TempDir dir;
    const std::string names[] = {"line\nbreak.pdf", "quote\"s'.pdf", "back\\slash.pdf", "bad\xff\xfeutf8.pdf",
                                 std::string(251, 'n') + ".pdf"};
    CPdfreader reader;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fixtures::WritePdf(dir.qpath("w.pdf"), QStringLiteral("Test"), 1, {}));
        std::filesystem::rename(dir / "w.pdf", dir / name);
        const QString strPath = platform::files::fromPath(dir / name);
        EXPECT_TRUE(reader.LoadFile(strPath));
        EXPECT_EQ(reader.src(), strPath);
    }
}

// Loads finish in any order; only the latest request's document is shown.
TEST(Pdfreader, AnOlderLoadFinishingLateIsDropped)
{
    TempDir dir;
    const QString strOld = dir.qpath("old.pdf");
    const QString strNew = dir.qpath("new.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strOld, QStringLiteral("Test"), 3, {}));
    ASSERT_TRUE(fixtures::WritePdf(strNew, QStringLiteral("Test"), 1, {}));
    CPdfreader reader;
    reader.show();
    std::atomic<bool> bOldLoaded{false};
    // The worker's document is queued for the GUI thread, which has not run
    // its loop yet; meanwhile a newer request is served directly.
    std::thread worker([&] {
        reader.LoadFile(strOld);
        bOldLoaded = true;
    });
    while (!bOldLoaded.load())
        std::this_thread::yield();
    worker.join();
    ASSERT_TRUE(reader.LoadFile(strNew));
    QTest::qWait(100);  // deliver the queued, older document
    EXPECT_EQ(reader.src(), strNew);
    ASSERT_NE(reader.document(), nullptr);
    EXPECT_EQ(reader.document()->pageCount(), 1);
}

TEST(Pdfreader, ViewerMayGoBeforeTheWorkerDelivers)
{
    TempDir dir;
    const QString strPath = dir.qpath("late.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strPath, QStringLiteral("Test"), 40, {}));

    auto reader = std::make_unique<CPdfreader>();
    std::atomic<bool> bDone{false};
    CPdfreader* raw = reader.get();
    std::thread worker([&] {
        raw->LoadFile(strPath);
        bDone = true;
    });
    // The worker has the viewer in hand; the GUI thread's loop has not run,
    // so its document cannot have arrived yet. Destroy the viewer first.
    while (!bDone.load())
        std::this_thread::yield();
    worker.join();
    reader.reset();
    // The queued hand-over now finds no viewer and must drop the document.
    QTest::qWait(100);
    SUCCEED();
}

TEST(Pdfreader, ZoomAndToolbar)
{
    TempDir dir;
    const QString strPath = dir.qpath("z.pdf");
    ASSERT_TRUE(fixtures::WritePdf(strPath, QStringLiteral("Test"), 2, {}));
    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    ASSERT_TRUE(reader.LoadFile(strPath));

    reader.setZoom(250.0f);
    EXPECT_EQ(reader.view()->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(reader.view()->zoomFactor(), 2.5);
    reader.setZoom(100.0f);
    EXPECT_DOUBLE_EQ(reader.view()->zoomFactor(), 1.0);

    const int nViewHeight = reader.view()->height();
    reader.setShowToolbar(false);
    QTest::qWait(20);
    EXPECT_GT(reader.view()->height(), nViewHeight);  // the page takes the toolbar's room
    reader.setShowToolbar(true);
    QTest::qWait(20);
    EXPECT_EQ(reader.view()->height(), nViewHeight);
}
