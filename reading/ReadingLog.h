#pragma once

#include <QLoggingCategory>

// folivar.reading: the statistics file set aside, a write that failed.
Q_DECLARE_LOGGING_CATEGORY(lcReading)
