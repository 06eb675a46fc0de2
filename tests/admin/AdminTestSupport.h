#pragma once

#include "platform/files/Paths.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers every message box the code under test opens: records its text
// and presses its OK button, as a person would.
class MessageBoxWatcher {
public:
    MessageBoxWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || box->property("answered").toBool())
                    continue;
                box->setProperty("answered", true);
                texts << box->text();
                titles << box->windowTitle();
                if (onShown)
                    onShown(box);
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start();
    }

    QStringList texts;
    QStringList titles;
    std::function<void(QMessageBox*)> onShown;

private:
    QTimer m_timer;
};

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
