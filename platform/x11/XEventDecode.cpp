/*
 * Turns raw xcb events into plain DecodedEvent values and wraps the few requests that go with
 * them. DecodeEvent only reads the memory it is given; the other functions talk over a connection
 * and do nothing when it is null. ReadStringProperty resolves the property's name through
 * InternAtom first, so one call waits for the server twice. xcb allocates each reply with malloc,
 * so what is needed is copied out before the free.
 */
#include "platform/x11/XEventDecode.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform::x11 {

DecodedEvent DecodeEvent(const char* eventType, const void* message)
{
    DecodedEvent out;
    if (!eventType || !message || std::strcmp(eventType, "xcb_generic_event_t") != 0)
        return out;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event that a client sent with SendEvent. Without the mask such an event
    // would match no case: 0xA1 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    switch (ev->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
        out.kind = DecodedEvent::Kind::ClientMessage;
        out.window = cm->window;
        out.messageType = cm->type;
        out.format = cm->format;
        // The payload is 20 bytes, five such words; the last two are dropped. The copy ignores
        // `format`, so with 8 or 16 each word holds several packed values.
        for (int i = 0; i < 3; ++i)
            out.data[i] = cm->data.data32[i];
        break;
    }
    case XCB_MAP_NOTIFY:
        out.kind = DecodedEvent::Kind::Map;
        out.window = reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window;
        break;
    case XCB_UNMAP_NOTIFY:
        out.kind = DecodedEvent::Kind::Unmap;
        out.window = reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window;
        break;
    case XCB_EXPOSE:
        out.kind = DecodedEvent::Kind::Expose;
        out.window = reinterpret_cast<const xcb_expose_event_t*>(ev)->window;
        break;
    case XCB_CONFIGURE_NOTIFY: {
        const auto* cn = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
        out.kind = DecodedEvent::Kind::Configure;
        out.window = cn->window;
        out.width = cn->width;
        out.height = cn->height;
        break;
    }
    default: break;
    }
    return out;
}

std::uint32_t InternAtom(xcb_connection_t* connection, const char* name)
{
    if (!connection || !name)
        return 0;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::string ReadStringProperty(xcb_connection_t* connection, WindowId window, const char* name)
{
    const std::uint32_t atom = InternAtom(connection, name);
    if (!atom || !window)
        return {};
    // The length 64 counts 32-bit units, 64 * 4 = 256 bytes; longer text is cut there.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), atom, XCB_ATOM_STRING, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    std::string value;
    // A missing property still gets a reply, with type None, and one of another type reports its
    // real type; both leave `value` empty.
    if (reply->format == 8 && reply->type == XCB_ATOM_STRING)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

void Flush(xcb_connection_t* connection)
{
    if (connection)
        xcb_flush(connection);
}

void Sync(xcb_connection_t* connection)
{
    if (!connection)
        return;
    // Any request with a reply is a round trip; this one is the cheapest.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace platform::x11
