#pragma once

#include "common/MessageBoxWatcher.h"
#include "library/Catalogue.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>

// A control of an administration window or page by its control id, among
// the window's own controls, as the shell tests reach the main window's.
template <class T = QWidget>
T* ControlOf(const QWidget* window, int id)
{
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->property("controlId").toInt() == id)
            return qobject_cast<T*>(w);
    return nullptr;
}

// The console's tabs and one of its pages.
inline QTabWidget* Tabs(const QWidget* console)
{
    return console->findChild<QTabWidget*>();
}
template <class Page>
Page* PageOf(const QWidget* console)
{
    return console->findChild<Page*>();
}

// Runs a test on a content tree of its own: `folder` takes the program
// folder's place until the scope ends.
class ContentRootScope {
public:
    explicit ContentRootScope(const QString& folder) { catalogue::SetContentRoot(folder); }
    ~ContentRootScope() { catalogue::SetContentRoot({}); }
    ContentRootScope(const ContentRootScope&) = delete;
    ContentRootScope& operator=(const ContentRootScope&) = delete;
};
