#pragma once

#include <QDate>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace admin {

// The console's "使用统计" page: what visitors opened over the last 30 days
// (the most-read items of each category, and each day's total), read from
// the kiosk's statistics file off the interface thread, and the export of
// those days as a CSV file into a folder chosen with the folder chooser (a
// USB stick). Only counts per day and item are shown: there are no others.
class CReadingPage final : public QWidget {
    Q_OBJECT
public:
    // `file`: the statistics file; "" takes the kiosk's own.
    CReadingPage(QWidget* parent, double scale, const QString& file = QString());
    ~CReadingPage() override;

    static constexpr int kDays = 30;
    static constexpr int kTopPerCategory = 5;

    // The folder picker, as on the upload page; tests put their own here.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& title)>;
    void SetFolderPicker(FolderPicker picker) { m_fnPicker = std::move(picker); }
    // The last day shown (today by default); tests fix their own.
    void SetToday(const QDate& today) { m_dtToday = today; }

    // Reads the file again (done when the page is first shown).
    void Reload();
    // "导出CSV": chooses a folder and writes the file there.
    void OnExport();

    // Whether a read or an export is under way.
    bool Busy() const { return m_nBusy > 0; }

signals:
    // A read has filled the tables.
    void loaded();
    // An export has ended: the file written, or "" when it failed.
    void exported(const QString& file);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Q_DISABLE_COPY_MOVE(CReadingPage)

    QDate First() const { return m_dtToday.addDays(1 - kDays); }

    QString m_strFile;
    QDate m_dtToday;
    bool m_bLoaded = false;
    int m_nBusy = 0;
    FolderPicker m_fnPicker;
    QLabel* m_stcRange = nullptr;
    QLabel* m_stcState = nullptr;
    QPushButton* m_btnExport = nullptr;
    QTableWidget* m_tblTop = nullptr;
    QTableWidget* m_tblDays = nullptr;
};

}  // namespace admin
