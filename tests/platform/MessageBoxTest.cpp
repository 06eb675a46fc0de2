#include "common/MessageBoxWatcher.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// What the one message box shows, as a person (and a screen reader) sees it.
struct Seen {
    QString title, text, accessibleName, okText, okName;
    bool okHasIcon = true;
    int buttons = 0;
    int labelWidth = 0, lineWidth = 0;
};

Seen Show(const QString& text)
{
    Seen seen;
    MessageBoxWatcher watcher;
    watcher.onShown = [&](QMessageBox* box) {
        box->adjustSize();
        seen.accessibleName = box->accessibleName();
        seen.buttons = static_cast<int>(box->buttons().size());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            seen.okText = ok->text();
            seen.okName = ok->accessibleName();
            seen.okHasIcon = !ok->icon().isNull();
        }
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelWidth = label->contentsRect().width();
            seen.lineWidth = label->fontMetrics().horizontalAdvance(text.split(u'\n').first());
        }
    };
    platform::ui::ShowMessage(nullptr, text);
    seen.title = watcher.titles.value(0);
    seen.text = watcher.texts.value(0);
    return seen;
}

TEST(MessageBoxTest, OneBoxTitledWithTheProgramAndOneConfirmKeyWideEnoughForItsLines)
{
    QCoreApplication::setApplicationName(QStringLiteral("Folivar"));
    const int room = QGuiApplication::primaryScreen()->availableGeometry().width() * 4 / 5;
    const QString longPath =
        QStringLiteral("无法复制“/media/usb/") + QString(30, u'a') + QStringLiteral("/clip.avi”：");
    struct Case {
        const char* what;
        QString text;
        bool fits;  // the first line is shown whole
    };
    const Case cases[] = {
        {"short", QStringLiteral("上传完成"), true},
        {"a long path on the first line", longPath + QStringLiteral("\n磁盘已满"), true},
        {"longer than the screen allows", QString(400, u'宽'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = Show(c.text);
        EXPECT_EQ(seen.title, QStringLiteral("Folivar"));
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.accessibleName, QStringLiteral("提示"));
        EXPECT_EQ(seen.buttons, 1);
        EXPECT_EQ(seen.okText, QStringLiteral("确定"));
        EXPECT_EQ(seen.okName, QStringLiteral("确定"));
        EXPECT_FALSE(seen.okHasIcon);
        EXPECT_EQ(seen.labelWidth >= seen.lineWidth, c.fits) << seen.labelWidth << " for " << seen.lineWidth;
        EXPECT_LE(seen.labelWidth, room) << "never wider than four fifths of the screen";
    }
}

}  // namespace
