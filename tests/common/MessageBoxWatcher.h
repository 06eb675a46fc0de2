#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Answers every message box the code under test opens while the watcher
// lives: records its text and title, lets `onShown` look at it, then
// presses its OK button (or closes it when it has none), as a person
// would. The boxes are found from the event loop, so a modal box's own
// loop keeps the watcher running.
class MessageBoxWatcher {
public:
    MessageBoxWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { AnswerShownBoxes(); });
        m_timer.start();
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    QStringList texts;
    QStringList titles;
    std::function<void(QMessageBox*)> onShown;

private:
    void AnswerShownBoxes()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            texts << box->text();
            titles << box->windowTitle();
            if (onShown)
                onShown(box);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->close();
        }
    }

    QTimer m_timer;
};
