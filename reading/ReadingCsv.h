#pragma once

#include "reading/ReadingTypes.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The statistics as a CSV file for spreadsheet programs: UTF-8 with a byte
// order mark (so they take it for UTF-8), comma separated, CRLF lines,
// one row per day and item. A name that a spreadsheet would run as a
// formula (starting with =, +, -, @, a tab or a carriage return) gets a
// leading apostrophe, so opening the file never computes anything.
namespace reading {

QByteArray CsvText(const std::vector<Tally>& rows);

// The export's file name for the days `from` to `to`:
// "folivar-reading-2026-03-01-2026-03-30.csv".
QString CsvFileName(const QDate& from, const QDate& to);

// Writes the rows into `folder` under CsvFileName, replacing a file of
// that name in one step. The path written, or "" on failure.
QString WriteCsv(const QString& folder, const QDate& from, const QDate& to, const std::vector<Tally>& rows);

}  // namespace reading
