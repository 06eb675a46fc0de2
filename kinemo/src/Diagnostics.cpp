/*
 * Turns bus messages and plain texts into single prefixed lines on standard error, with both entry
 * points checking one cached switch first and building the whole line before one write.
 */
#include "Diagnostics.h"

#include "GstPtr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kinemo {
namespace {

bool Enabled()
{
    // Evaluated once, on the first call, so later changes to the environment go unnoticed. Unset,
    // empty and "0" mean off; "00" or "no" means on.
    static const bool bOn = [] {
        const char* pValue = std::getenv("KINEMO_LOG");
        return pValue && *pValue && std::strcmp(pValue, "0") != 0;
    }();
    return bOn;
}

// One line, without the line breaks a debug text may hold.
std::string OneLine(const char* pText)
{
    std::string s = pText ? pText : "";
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

}  // namespace

void LogBusMessage(GstMessage* pMsg)
{
    const GstMessageType type = GST_MESSAGE_TYPE(pMsg);
    if (!Enabled() || (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING))
        return;
    GError* pErrorOut = nullptr;
    gchar* pDebugOut = nullptr;
    if (type == GST_MESSAGE_ERROR)
        gst_message_parse_error(pMsg, &pErrorOut, &pDebugOut);
    else
        gst_message_parse_warning(pMsg, &pErrorOut, &pDebugOut);
    // The parse calls hand over ownership of both results, so these holders free them on return.
    const GErrorPtr pError(pErrorOut);
    const GCharPtr pDebug(pDebugOut);
    const std::string line = std::string(type == GST_MESSAGE_ERROR ? "<3>" : "<4>")
                             + "kinemo: " + (GST_MESSAGE_SRC(pMsg) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(pMsg)) : "graph")
                             + ": " + OneLine(pError ? pError->message : "") + " (" + OneLine(pDebug.get()) + ")\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace kinemo

namespace kinemo {

void LogLine(int nPriority, const std::string& text)
{
    if (!Enabled())
        return;
    // Text after an embedded zero character is dropped by c_str(). Priority 4 with "x" gives
    // "<4>kinemo: x".
    const std::string line = "<" + std::to_string(nPriority) + ">kinemo: " + OneLine(text.c_str()) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace kinemo
