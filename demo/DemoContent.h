#pragma once

#include <QString>
#include <QStringList>

// The demo content of a kiosk: a complete Storage tree (home page, three
// newspapers with their offline pages, PDF articles, videos, picture
// albums, Flash movies, settings) and Password.dat, all generated here.
namespace demo {

struct Report {
    bool ok = true;
    QStringList failures;  // files that could not be written
    int files = 0;  // files written
};

// Writes the demo content into `programFolder`. Files of the same names are
// replaced; other files are left alone; an existing Password.dat, and
// set.ini keys already present, are kept.
Report GenerateDemo(const QString& programFolder);

// The PIN written to a new Password.dat.
inline const QString kDemoPin = QStringLiteral("2468");

}  // namespace demo
