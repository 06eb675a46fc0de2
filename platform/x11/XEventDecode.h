#pragma once

#include "platform/x11/Windows.h"

#include <cstdint>
#include <string>

struct xcb_connection_t;

// The X events a window hosting another program's drawing (the video
// engine's) needs to hear of, decoded from the raw events the toolkit hands
// to a window, so that no X protocol type leaves the platform layer.
namespace platform::x11 {

struct DecodedEvent {
    enum class Kind { Other, ClientMessage, Map, Unmap, Expose, Configure };
    Kind kind = Kind::Other;
    WindowId window = 0;  // the window the event is about
    std::uint32_t messageType = 0;  // ClientMessage: its type atom
    int format = 0;  // ClientMessage: 8, 16 or 32
    std::uint32_t data[3] = {0, 0, 0};  // ClientMessage: the first 32-bit words
    int width = 0;  // Configure: the new size
    int height = 0;
};

// Decodes one native event of the xcb platform (`eventType`
// "xcb_generic_event_t"); Kind::Other for other platforms and other events.
DecodedEvent DecodeEvent(const char* eventType, const void* message);

// The atom of `name` on `connection`, created when missing; 0 without a
// connection or on failure.
std::uint32_t InternAtom(xcb_connection_t* connection, const char* name);

// The text of the STRING property `name` of `window` (up to 256 bytes);
// empty when it is missing, of another type, or there is no connection.
std::string ReadStringProperty(xcb_connection_t* connection, WindowId window, const char* name);

// Sends the connection's pending requests to the server, so a program with
// its own connection sees them.
void Flush(xcb_connection_t* connection);

// Sends the connection's pending requests and waits for the server's answer
// to one more: when it returns, the server has handled all of them (a
// picture put there is on the screen for every other client to see).
void Sync(xcb_connection_t* connection);

}  // namespace platform::x11
