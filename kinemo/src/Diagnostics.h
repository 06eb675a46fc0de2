#pragma once

#include <gst/gst.h>

#include <string>

// Kinemo's only output of its own: the errors and warnings of the media
// graph, which the exported interface has no way to report, written to
// standard error when the host's environment has KINEMO_LOG set (and not
// "0"). Each line is led by its syslog priority ("<3>kinemo: ..."), so a
// journal files it at the right level. Silent otherwise.
namespace kinemo {

// Logs `pMsg` when it is an error or a warning and logging is on.
void LogBusMessage(GstMessage* pMsg);

// Logs one line of text at syslog priority `nPriority` when logging is on.
void LogLine(int nPriority, const std::string& text);

}  // namespace kinemo
