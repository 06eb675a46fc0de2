#pragma once

#include "common/MessageBoxWatcher.h"
#include "library/Catalogue.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs a test on a content tree of its own: `folder` takes the program
// folder's place until the scope ends.
class ContentRootScope {
public:
    explicit ContentRootScope(const QString& folder) { catalogue::SetContentRoot(folder); }
    ~ContentRootScope() { catalogue::SetContentRoot({}); }
    ContentRootScope(const ContentRootScope&) = delete;
    ContentRootScope& operator=(const ContentRootScope&) = delete;
};
