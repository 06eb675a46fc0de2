// Copies one folder into another the way the console's upload does, then
// exits: a process for the upload kill test to kill at random moments.
// Usage: test_upload_copy_child <source folder> <destination folder>
#include "library/CDirectry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Folivar"));
    _FILE::CDirectry folder(QString::fromLocal8Bit(argv[1]));
    return folder.CopyTo(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
