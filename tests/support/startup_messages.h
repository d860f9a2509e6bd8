#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct xcb_connection_t;

// The startup notification messages broadcast on an X display's root window
// from the moment this is made, read as a launcher watching for the end of
// its launches reads them.
class StartupMessages {
public:
    explicit StartupMessages(const QString &display);
    ~StartupMessages();
    StartupMessages(const StartupMessages &) = delete;
    StartupMessages &operator=(const StartupMessages &) = delete;

    bool connected() const { return m_connection != nullptr; }
    // Every message complete so far, in order, without its closing NUL.
    QList<QByteArray> received();

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_begin = 0;
    quint32 m_more = 0;
    // Message parts by the window that identifies their message.
    QHash<quint32, QByteArray> m_partial;
    QList<QByteArray> m_complete;
};

// A message split into its type and its key=value pairs, with the values
// unquoted and unescaped; nothing when it does not parse: an unquoted space
// ends a value, so a part without "=" is malformed.
struct StartupMessage {
    QByteArray type;
    QList<std::pair<QByteArray, QByteArray>> values;
};
std::optional<StartupMessage> parseStartupMessage(const QByteArray &text);
