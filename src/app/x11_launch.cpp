#include "x11_launch.h"

#include <QCoreApplication>
#include <QEvent>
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

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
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

// The window manager finds the launch of a window by this.
void setStartupId(xcb_connection_t *connection, xcb_window_t window, const QByteArray &startupId)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, uint32_t(startupId.size()), startupId.constData());
}

// The "remove" message, NUL included, to every client that watches the root
// window: the first 20 bytes as _NET_STARTUP_INFO_BEGIN, the rest as
// _NET_STARTUP_INFO. It ends the launcher's busy pointer.
void endLaunch(xcb_connection_t *connection, xcb_window_t sender, const QByteArray &startupId)
{
    const QByteArray message = "remove: ID=" + quoted(startupId) + '\0';
    xcb_client_message_event_t event = clientMessage(sender, atom(connection, "_NET_STARTUP_INFO_BEGIN"), 8);
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = rootWindow(connection);
    for (qsizetype at = 0; at < message.size(); at += kChunk) {
        std::memset(event.data.data8, 0, sizeof event.data.data8);
        std::memcpy(event.data.data8, message.constData() + at, size_t(std::min(kChunk, message.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
        event.type = more;
    }
    xcb_flush(connection);
}

// Waits for the first top-level window to be shown. Its show event comes
// after its X window exists and before it maps.
class FirstWindow : public QObject {
public:
    FirstWindow(xcb_connection_t *connection, QByteArray startupId)
        : QObject(qApp)
        , m_connection(connection)
        , m_startupId(std::move(startupId))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (window->windowType() != Qt::Window)
            return false;
        const auto id = xcb_window_t(window->winId());
        setStartupId(m_connection, id, m_startupId);
        // Posted: it goes out once the window has asked to be mapped.
        QMetaObject::invokeMethod(
            qApp, [connection = m_connection, id, startupId = m_startupId] { endLaunch(connection, id, startupId); },
            Qt::QueuedConnection);
        qApp->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    xcb_connection_t *m_connection;
    QByteArray m_startupId;
};

} // namespace

void endX11LaunchWhenShown(const LaunchActivation &launch)
{
    if (xcb_connection_t *connection = x11Connection(); connection && !launch.startupId.isEmpty())
        new FirstWindow(connection, launch.startupId);
}

bool activateForX11Launch(QWidget *window, const LaunchActivation &launch)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || launch.startupId.isEmpty())
        return false;
    const auto id = xcb_window_t(window->winId());
    setStartupId(connection, id, launch.startupId);
    // The window manager weighs the request by its time.
    if (const quint32 time = launch.startupTime()) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &time);
    }
    xcb_client_message_event_t activate = clientMessage(id, atom(connection, "_NET_ACTIVE_WINDOW"), 32);
    activate.data.data32[0] = kSourceApplication;
    activate.data.data32[1] = launch.startupTime();
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&activate));
    endLaunch(connection, id, launch.startupId);
    return true;
}
