#include "x11_launch.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A client message carries 20 bytes of a startup notification message.
constexpr qsizetype kChunk = 20;
constexpr uint32_t kSourceApplication = 1;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, uint8_t format)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = format;
    event.window = window;
    event.type = type;
    return event;
}

// A value of a startup notification message, quoted where the message
// syntax needs it.
QByteArray quoted(const QByteArray &value)
{
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

// The startup notification message, NUL included, to every client that
// watches the root window: the first 20 bytes as _NET_STARTUP_INFO_BEGIN,
// the rest as _NET_STARTUP_INFO.
void broadcastStartupMessage(xcb_connection_t *connection, xcb_window_t root, xcb_window_t sender, const QByteArray &text)
{
    const QByteArray message = text + '\0';
    xcb_client_message_event_t event = clientMessage(sender, atom(connection, "_NET_STARTUP_INFO_BEGIN"), 8);
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype at = 0; at < message.size(); at += kChunk) {
        std::memset(event.data.data8, 0, sizeof event.data.data8);
        std::memcpy(event.data.data8, message.constData() + at, size_t(std::min(kChunk, message.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
        event.type = more;
    }
}

} // namespace

bool activateForX11Launch(QWidget *window, const LaunchActivation &launch)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || launch.startupId.isEmpty())
        return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    // The window manager finds the launch by the window's startup id and
    // weighs the request by its time.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, uint32_t(launch.startupId.size()),
                        launch.startupId.constData());
    if (const quint32 time = launch.startupTime()) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    xcb_client_message_event_t activate = clientMessage(id, atom(connection, "_NET_ACTIVE_WINDOW"), 32);
    activate.data.data32[0] = kSourceApplication;
    activate.data.data32[1] = launch.startupTime();
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&activate));

    broadcastStartupMessage(connection, screen->root, id, "remove: ID=" + quoted(launch.startupId));
    xcb_flush(connection);
    return true;
}
