#pragma once

#include <QLoggingCategory>

// folivar.speech: every text spoken (titles, captions, accessible names and
// the text of what a visitor opened, never an address or a search), and
// whether the engine is there.
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
