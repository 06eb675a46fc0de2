// The console's upload page on a station that takes its content from the
// central source: it says so and takes no upload.
#include "admin/AdminTestSupport.h"
#include "admin/CArticleDlg.h"
#include "admin/CTabDlg.h"
#include "common/TempDir.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using admin::CArticleDlg;
using admin::CTabDlg;

namespace fs = std::filesystem;

namespace {

const QString kNote = QStringLiteral("本机内容由中心内容源统一同步，不接受上传。请在中心内容源中添加或更改内容。");

TEST(SyncUploadPage, CentralContentRefusesUploads)
{
    const struct {
        const char* conf;  // nullptr: no file
        bool central;
    } cases[] = {
        {nullptr, false},
        {"source = rsync://127.0.0.1:9/folivar\n", true},
        {"source = ;rm -rf /\n", false},  // not a configuration the sync would run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "no file");
        TempDir dir;
        fs::create_directories(dir / "Kiosk/Storage/Article");
        if (c.conf)
            dir.write("sync.conf", c.conf);
        // Set before the console is built, and also when no file was written: the variable then
        // names a path with nothing there.
        qputenv("FOLIVAR_SYNC_CONF", dir.qpath("sync.conf").toLocal8Bit());
        ContentRootScope root(dir.qpath("Kiosk"));
        MessageBoxWatcher boxes;
        QWidget main;
        CTabDlg console(&main);
        console.show();
        Tabs(&console)->setCurrentIndex(1);
        CArticleDlg* page = PageOf<CArticleDlg>(&console);
        // The replacement picker returns the folder at once, so a click opens no dialog that would
        // wait for a user.
        page->SetFolderPicker([&dir](QWidget*, const QString&) { return dir.qpath("Upload"); });
        dir.write("Upload/a.pdf", "%PDF");

        QLabel* note = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() == kNote)
                note = label;
        }
        // A missing note and a hidden one both pass where uploads are allowed; with central
        // content it must exist and be visible.
        EXPECT_EQ(note != nullptr && note->isVisible(), c.central);
        for (QPushButton* button : {ControlOf<QPushButton>(page, 1000), ControlOf<QPushButton>(page, 1001),
                                    ControlOf<QPushButton>(page, 1002), ControlOf<QPushButton>(page, 1022)})
            EXPECT_EQ(button->isEnabled(), !c.central);

        // Qt ignores clicks on a disabled button, so with central content these two lines must
        // leave the storage as it was.
        QTest::mouseClick(ControlOf<QPushButton>(page, 1000), Qt::LeftButton);
        QTest::mouseClick(ControlOf<QPushButton>(page, 1022), Qt::LeftButton);
        // The picked folder keeps its own name under the category, hence Article/Upload/a.pdf.
        EXPECT_EQ(fs::exists(dir / "Kiosk/Storage/Article/Upload/a.pdf"), !c.central);
        // The environment belongs to the whole process, so a value left behind would reach later
        // tests, pointing into a temporary folder of this case.
        qunsetenv("FOLIVAR_SYNC_CONF");
    }
}

}  // namespace
