#include "admin/CReadingPage.h"

#include "admin/AdminUi.h"
#include "platform/ui/MessageBox.h"
#include "admin/CFolderChooser.h"
#include "library/Catalogue.h"
#include "reading/ReadingCsv.h"
#include "reading/ReadingDatabase.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScroller>
#include <QTableWidget>
#include <QThread>
#include <map>
#include <memory>

namespace admin {

namespace {

const QString kPickerTitle = QStringLiteral("选择导出目录");

// Runs `work` on a thread of its own and hands its result to `done` on the
// interface thread, unless `context` is gone by then (the console closed).
template <typename R>
void OffThread(QObject* context, std::function<R()> work, std::function<void(const R&)> done)
{
    auto result = std::make_shared<R>();
    QThread* thread = QThread::create([work = std::move(work), result] { *result = work(); });
    QObject::connect(thread, &QThread::finished, context, [done = std::move(done), result] { done(*result); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

struct Summary {
    std::vector<reading::Tally> top;
    std::vector<reading::DayTotal> days;
};

QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTableWidget* MakeTable(QWidget* parent, const QStringList& headers, const QString& name)
{
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setAccessibleName(name);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setHighlightSections(false);
    // A finger drags the rows; the scroll bar is too narrow to hit.
    QScroller::grabGesture(table->viewport(), QScroller::LeftMouseButtonGesture);
    return table;
}

}  // namespace

CReadingPage::CReadingPage(QWidget* parent, double scale, const QString& file)
    : QWidget(parent),
      m_strFile(file.isEmpty() ? reading::DatabaseFile(reading::KioskStateFolder(catalogue::ContentRoot())) : file),
      m_dtToday(QDate::currentDate())
{
    setObjectName(QStringLiteral("page"));
    setAccessibleName(QStringLiteral("使用统计"));
    m_fnPicker = [](QWidget* owner, const QString& title) {
        CFolderChooser chooser(owner, title, CFolderChooser::DefaultStart());
        return chooser.exec() == QDialog::Accepted ? chooser.Folder() : QString();
    };
    auto place = [scale](QWidget* w, const QRect& units, const QString& name) {
        admin::PlaceControl(w, units, scale, 0, name);
    };

    m_stcRange = new QLabel(this);
    place(m_stcRange, QRect(9, 7, 180, 14), QStringLiteral("统计范围"));
    m_stcState = new QLabel(this);
    m_stcState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    place(m_stcState, QRect(150, 7, 96, 14), QStringLiteral("状态"));
    m_btnExport = new QPushButton(QStringLiteral("导出CSV"), this);
    m_btnExport->setAutoDefault(false);
    place(m_btnExport, QRect(252, 6, 56, 15), QStringLiteral("导出CSV"));

    m_tblTop = MakeTable(
        this, {QStringLiteral("类别"), QStringLiteral("最常阅读"), QStringLiteral("次数"), QStringLiteral("时长")},
        QStringLiteral("最常阅读"));
    place(m_tblTop, QRect(7, 26, 190, 150), QStringLiteral("最常阅读"));
    m_tblDays = MakeTable(this, {QStringLiteral("日期"), QStringLiteral("次数"), QStringLiteral("时长")},
                          QStringLiteral("每日合计"));
    place(m_tblDays, QRect(202, 26, 107, 150), QStringLiteral("每日合计"));
    for (QTableWidget* table : {m_tblTop, m_tblDays}) {
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(false);
    }
    m_tblTop->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_tblDays->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    connect(m_btnExport, &QPushButton::clicked, this, &CReadingPage::OnExport);
}

CReadingPage::~CReadingPage() = default;

void CReadingPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_bLoaded) {
        m_bLoaded = true;
        Reload();
    }
}

void CReadingPage::Reload()
{
    const QDate first = First(), last = m_dtToday;
    m_stcRange->setText(QStringLiteral("最近%1天：%2 至 %3")
                            .arg(kDays)
                            .arg(first.toString(QStringLiteral("M月d日")), last.toString(QStringLiteral("M月d日"))));
    m_stcState->setText(QStringLiteral("正在读取…"));
    ++m_nBusy;
    const QString file = m_strFile;
    OffThread<Summary>(
        this,
        [file, first, last] {
            reading::CReadingDatabase db(file, reading::CReadingDatabase::Mode::ReadOnly);
            Summary s;
            if (db.Open()) {
                s.top = db.TopItems(first, last, kTopPerCategory);
                s.days = db.DayTotals(first, last);
            }
            return s;
        },
        [this, first](const Summary& s) {
            --m_nBusy;
            m_tblTop->setRowCount(0);
            for (const reading::Tally& t : s.top) {
                const int row = m_tblTop->rowCount();
                m_tblTop->insertRow(row);
                m_tblTop->setItem(row, 0, Cell(reading::CategoryName(t.category)));
                m_tblTop->setItem(row, 1, Cell(t.item));
                m_tblTop->setItem(row, 2, Cell(QString::number(t.openings), Qt::AlignRight | Qt::AlignVCenter));
                m_tblTop->setItem(row, 3, Cell(reading::FormatSeconds(t.seconds), Qt::AlignRight | Qt::AlignVCenter));
            }
            // Every day of the range, newest first; a day without reading shows 0.
            std::map<QDate, reading::DayTotal> byDay;
            long long openings = 0, seconds = 0;
            for (const reading::DayTotal& d : s.days) {
                byDay[d.day] = d;
                openings += d.openings;
                seconds += d.seconds;
            }
            m_tblDays->setRowCount(kDays);
            for (int i = 0; i < kDays; ++i) {
                const QDate day = first.addDays(kDays - 1 - i);
                const auto it = byDay.find(day);
                const reading::DayTotal d = it == byDay.end() ? reading::DayTotal{day, 0, 0} : it->second;
                m_tblDays->setItem(i, 0, Cell(day.toString(QStringLiteral("M月d日"))));
                m_tblDays->setItem(i, 1, Cell(QString::number(d.openings), Qt::AlignRight | Qt::AlignVCenter));
                m_tblDays->setItem(i, 2, Cell(reading::FormatSeconds(d.seconds), Qt::AlignRight | Qt::AlignVCenter));
            }
            m_stcState->setText(
                s.days.empty() ? QStringLiteral("暂无阅读记录")
                               : QStringLiteral("共 %1 次，%2").arg(openings).arg(reading::FormatSeconds(seconds)));
            emit loaded();
        });
}

void CReadingPage::OnExport()
{
    const QString folder = m_fnPicker ? m_fnPicker(this, kPickerTitle) : QString();
    if (folder.isEmpty())
        return;
    const QString file = m_strFile;
    const QDate first = First(), last = m_dtToday;
    ++m_nBusy;
    m_btnExport->setEnabled(false);
    m_stcState->setText(QStringLiteral("正在导出…"));
    OffThread<QString>(
        this,
        [file, folder, first, last] {
            reading::CReadingDatabase db(file, reading::CReadingDatabase::Mode::ReadOnly);
            const std::vector<reading::Tally> rows = db.Open() ? db.Rows(first, last) : std::vector<reading::Tally>{};
            return reading::WriteCsv(folder, first, last, rows);
        },
        [this](const QString& written) {
            --m_nBusy;
            m_btnExport->setEnabled(true);
            m_stcState->clear();
            platform::ui::ShowMessage(this, written.isEmpty()
                                                ? QStringLiteral("导出失败")
                                                : QStringLiteral("导出完成：") + written.section(u'/', -1));
            emit exported(written);
        });
}

}  // namespace admin
