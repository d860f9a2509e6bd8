/*
 * Connects to an X display as a client of its own, collects the client messages broadcast on the
 * root window and joins their parts into whole texts; a separate parser splits one such text into
 * a type and its pairs. The constructor sets up the connection, the two message types and the
 * event mask. When connecting fails, the object stays usable but received() answers an empty list.
 * received() takes only the events that have already arrived and never waits, so a caller repeats
 * it until the message it expects is there.
 */
#include "startup_messages.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

StartupMessages::StartupMessages(const QString &display)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect() gives back an object even on failure, which still has to be released with
    // xcb_disconnect().
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    const char begin[] = "_NET_STARTUP_INFO_BEGIN";
    const char more[] = "_NET_STARTUP_INFO";
    // Both requests go out before either reply is awaited, which saves a round trip; the "- 1"
    // keeps the closing NUL out of the name's length.
    const xcb_intern_atom_cookie_t asked[] = {xcb_intern_atom(connection, 0, sizeof begin - 1, begin),
                                              xcb_intern_atom(connection, 0, sizeof more - 1, more)};
    quint32 *const atoms[] = {&m_begin, &m_more};
    for (int i = 0; i < 2; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, asked[i], nullptr);
        *atoms[i] = reply ? reply->atom : 0;
        std::free(reply);
    }
    // Launchees send their messages to the root window with this mask.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Waiting for the check means the server has dealt with the mask before the constructor
    // returns, so messages sent after that are not missed for being too early.
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
}

StartupMessages::~StartupMessages()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QList<QByteArray> StartupMessages::received()
{
    if (!m_connection)
        return {};
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event sent by another client, so it is masked off before the type
        // is compared.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (message->format == 8 && (message->type == m_begin || message->type == m_more)) {
                // Two senders' parts may arrive interleaved; keeping one text per window stops
                // them from mixing.
                QByteArray &text = m_partial[message->window];
                if (message->type == m_begin)
                    text.clear();
                const auto *bytes = reinterpret_cast<const char *>(message->data.data8);
                // A part carries 20 bytes, and a NUL within them ends the message. A text of 45
                // bytes comes as 20, 20 and 5; one of exactly 20 needs a second part that holds
                // only the NUL.
                const qsizetype end = qsizetype(::strnlen(bytes, sizeof message->data.data8));
                text.append(bytes, end);
                // take() removes the entry that text refers to, so text must not be used after
                // this.
                if (end < qsizetype(sizeof message->data.data8))
                    m_complete.append(m_partial.take(message->window));
            }
        }
        std::free(event);
    }
    return m_complete;
}

std::optional<StartupMessage> parseStartupMessage(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    StartupMessage message {text.first(colon), {}};
    qsizetype at = colon + 1;
    for (;;) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at == text.size())
            return message;
        const qsizetype equals = text.indexOf('=', at);
        const qsizetype space = text.indexOf(' ', at);
        // In "new: ID=a b NAME=c" the part "b" meets a space before the next "=", so the whole
        // message is refused.
        if (equals < 0 || (space >= 0 && space < equals))
            return std::nullopt;
        QByteArray key = text.sliced(at, equals - at);
        QByteArray value;
        bool quoted = false;
        // Quotes may open and close anywhere in a value and are dropped: NAME="a b" gives a b. A
        // backslash keeps the next character as it is, within quotes or outside them.
        for (at = equals + 1; at < text.size() && (quoted || text[at] != ' '); ++at) {
            if (text[at] == '"') {
                quoted = !quoted;
            } else if (text[at] == '\\' && at + 1 < text.size()) {
                value += text[++at];
            } else {
                value += text[at];
            }
        }
        if (quoted)
            return std::nullopt;
        message.values.append({std::move(key), std::move(value)});
    }
}
