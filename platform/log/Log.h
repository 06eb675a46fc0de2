#pragma once

#include <QLoggingCategory>
#include <QString>

// The kiosk's one log channel: every Qt message, ours and the libraries',
// goes to standard error as one line per message line, each led by its
// syslog priority ("<4>folivar.wall: ..."), which the journal reads as the
// message's level when the kiosk runs as a service.
//
// What is logged is what staff need to diagnose a station: settings read
// at start, loads that failed (file and reason), fallbacks, time-outs,
// administrator log-ins (never what was typed) and uploads. Nothing a
// visitor does beyond the category opened, and no web addresses.
Q_DECLARE_LOGGING_CATEGORY(lcStart)  // folivar.start
Q_DECLARE_LOGGING_CATEGORY(lcTree)  // folivar.tree
Q_DECLARE_LOGGING_CATEGORY(lcViewers)  // folivar.viewers
Q_DECLARE_LOGGING_CATEGORY(lcVideo)  // folivar.video
Q_DECLARE_LOGGING_CATEGORY(lcWall)  // folivar.wall
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)  // folivar.admin
Q_DECLARE_LOGGING_CATEGORY(lcGuards)  // folivar.guards
Q_DECLARE_LOGGING_CATEGORY(lcSession)  // folivar.session: the idle question and return

namespace platform::log {

// Installs the message handler and the default filter: our categories from
// the info level up, the web pages' own console messages (which carry page
// addresses) off. QT_LOGGING_RULES still overrides both.
void Install();

// The syslog priority of a Qt message type (debug 7 ... fatal 2).
int Priority(QtMsgType type);

// The text written for one message: every line of `message` as
// "<priority>category: line\n". An empty message still gives one line.
QByteArray FormatRecord(QtMsgType type, const char* category, const QString& message);

}  // namespace platform::log
