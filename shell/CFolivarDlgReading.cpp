#include "shell/CFolivarDlg.h"

#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "reading/ReadingDatabase.h"
#include "reading/ReadingRecorder.h"

#include <QThread>
#include <QTreeWidgetItem>

namespace shell {

// Reading statistics: what each viewer shows, counted per day and item.
// The window's viewers report here as they open an item; a category
// command (and with it the return to the start and the dark screen) ends
// what was on screen.

namespace {

QString CategoryKey(int category)
{
    switch (category) {
    case CAT_PAPER: return reading::kPaper;
    case CAT_ARTICLE: return reading::kArticle;
    case CAT_VIDEO: return reading::kVideo;
    case CAT_PICTURE: return reading::kPicture;
    case CAT_FLASH: return reading::kFlash;
    default: return {};
    }
}

// The item's path inside its category folder ("A/x.pdf" for
// "./Storage/Article/A/x.pdf"), so one item keeps one name however the
// viewer was handed its path.
QString ItemName(const QString& path)
{
    const QString marker = u'/' + catalogue::kStorage + u'/';
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return path.section(u'/', -1);
    const qsizetype slash = path.indexOf(u'/', at + marker.size());
    return slash < 0 ? path.mid(at + marker.size()) : path.mid(slash + 1);
}

}  // namespace

void CFolivarDlg::StartReadingStatistics()
{
    m_reading =
        new reading::CReadingRecorder(reading::DatabaseFile(reading::KioskStateFolder(catalogue::ContentRoot())), this);
}

void CFolivarDlg::NoteOpened(int category, const QString& path)
{
    if (!m_reading)
        return;
    if (QThread::currentThread() != thread()) {
        // The PDF and picture loaders report from their own threads.
        QMetaObject::invokeMethod(
            this, [this, category, path] { NoteOpened(category, path); }, Qt::QueuedConnection);
        return;
    }
    QString item;
    if (category == CAT_PAPER) {
        if (path.endsWith(catalogue::kHomePage))
            return;  // the home page is where the kiosk rests, not something read
        const QTreeWidgetItem* row = m_tree->currentItem();
        item = row ? row->text(0) : path;
    } else {
        item = ItemName(path);
    }
    m_reading->Open(CategoryKey(category), item);
}

}  // namespace shell
