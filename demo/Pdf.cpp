/*
 * Sets a title and body text on A4 pages with QPainter and saves the PDF through QSaveFile. One
 * paragraph counter runs across the pages, so a page continues where the last one stopped; short
 * text starts over, and text beyond the last page is dropped. The painter has to end before the
 * file is committed.
 */
#include "demo/Fixtures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace demo::fixtures {

bool WritePdf(const QString& path, const QString& title, int pages, const QString& text)
{
    if (pages < 1 || pages > 500)
        return false;
    QStringList paragraphs;
    for (const QString& p : text.split(QLatin1Char('\n'))) {
        if (!p.trimmed().isEmpty())
            paragraphs << p.trimmed();
    }
    // The list must not be empty, because its size is the divisor when paragraphs are picked
    // below.
    if (paragraphs.isEmpty())
        paragraphs << title;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The inner block destroys the painter, then the writer, before commit() runs. An early
        // return inside it leaves the file uncommitted.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 144 dpi a point is two units, so 13-point body type is 26 units high and the page
        // about 1190 wide, with a margin of about 132.
        writer.setResolution(144);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Folivar"));

        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect page = painter.viewport();
        const int margin = page.width() / 9;
        const QColor ink(0x33, 0x30, 0x2c);
        const QColor accent(0x8a, 0x5a, 0x2b);

        QFont body(QStringLiteral("Noto Sans CJK SC"));
        body.setPointSizeF(13);
        QFont heading(body);
        heading.setPointSizeF(24);
        heading.setBold(true);
        QFont small(body);
        small.setPointSizeF(9);

        // This is reduced modulo the list size only where it is used. With three paragraphs, 3
        // means index 0 again and the start of a second pass.
        qsizetype next = 0;  // next paragraph, cycling through the text
        for (int n = 1; n <= pages; ++n) {
            // QPdfWriter starts with its first page open, so newPage() is needed from the second
            // page on.
            if (n > 1 && !writer.newPage())
                return false;
            // A warm band at the top and a thin rule under it.
            painter.fillRect(QRect(0, 0, page.width(), margin / 3), QColor(0xf3, 0xe6, 0xd2));
            painter.setPen(QPen(accent, 2));
            painter.drawLine(margin, margin / 3, page.width() - margin, margin / 3);

            int y = margin * 2 / 3;
            const int width = page.width() - 2 * margin;
            if (n == 1) {
                painter.setFont(heading);
                painter.setPen(accent);
                const QRect r = painter.boundingRect(QRect(margin, y, width, page.height()),
                                                     Qt::TextWordWrap | Qt::AlignHCenter, title);
                painter.drawText(r, Qt::TextWordWrap | Qt::AlignHCenter, title);
                y = r.bottom() + margin / 3;
            } else {
                painter.setFont(small);
                painter.setPen(accent);
                painter.drawText(QRect(margin, margin / 3 + 8, width, margin / 3), Qt::AlignRight, title);
            }

            painter.setFont(body);
            painter.setPen(ink);
            const int bottom = page.height() - margin;
            // Measuring against the writer gives the gap in the units of the page, not those of
            // the screen.
            const int gap = QFontMetrics(body, &writer).height() / 2;
            // The first paragraph of a page is drawn even when it is too tall. Without this flag
            // such a paragraph would stop the loop at once, and the counter would not move on for
            // the remaining pages.
            bool placed = false;
            for (;;) {
                // Each pass through the text after the first starts under a
                // small ornament, as a new section would (not at the top of a page).
                const bool ornament = placed && next % paragraphs.size() == 0;
                // The ornament takes two gaps and leaves one below it: y = 500 with a gap of 20
                // puts the paragraph at 560.
                const int top = ornament ? y + 3 * gap : y;
                const QString para = QStringLiteral("\u3000\u3000") + paragraphs[next % paragraphs.size()];
                const QRect r = painter.boundingRect(QRect(margin, top, width, std::max(1, bottom - top)),
                                                     Qt::TextWordWrap | Qt::AlignJustify, para);
                // Stopping before the ornament is drawn and before the counter moves leaves this
                // paragraph for the next page.
                if (placed && r.bottom() > bottom)
                    break;
                if (ornament) {
                    painter.setPen(accent);
                    painter.drawText(QRect(margin, y, width, 2 * gap), Qt::AlignCenter, QStringLiteral("＊　＊　＊"));
                    painter.setPen(ink);
                }
                painter.drawText(QRect(margin, top, width, r.height()), Qt::TextWordWrap | Qt::AlignJustify, para);
                y = r.bottom() + gap;
                ++next;
                placed = true;
                if (y >= bottom)
                    break;
            }

            painter.setFont(small);
            painter.setPen(accent);
            painter.drawText(QRect(0, page.height() - margin * 2 / 3, page.width(), margin / 3), Qt::AlignCenter,
                             QStringLiteral("— %1 / %2 —").arg(n).arg(pages));
        }
        // Ending the painter writes the closing part of the PDF, so it has to succeed before the
        // commit.
        if (!painter.end())
            return false;
    }
    return file.commit();
}

}  // namespace demo::fixtures
