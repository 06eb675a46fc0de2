/*
 * Defines the folivar.speech category, with info messages and above enabled by default.
 */
#include "speech/SpeechLog.h"

Q_LOGGING_CATEGORY(lcSpeech, "folivar.speech", QtInfoMsg)
