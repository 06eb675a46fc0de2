#pragma once

#include "common/MessageBoxWatcher.h"
#include "platform/files/Paths.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs a test in its own current directory and restores the old one.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& folder) : m_old(platform::files::currentDirectory())
    {
        platform::files::setCurrentDirectory(folder);
    }
    ~CurrentDirectory() { platform::files::setCurrentDirectory(m_old); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    QString m_old;
};
