#pragma once

#include "connector_transport.h"
#include "desktop_state.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class SocketOwners;

// http://127.0.0.1:<port>, no trailing slash: the connector's address, and the
// Origin of every request that changes its state.
QString connectorBase(quint16 port);

// The HTTP session to the connector service on the loopback address: one
// plain HTTP/1.1 request per connection, on the event loop of the thread that
// owns the client, with no thread of its own.
//
// The connector is a local peer, so nothing from the environment may stand
// between: no proxy of any kind, no name lookup, no cookies, no cache, no
// redirects followed. Headers and bodies are read only up to fixed limits,
// so a broken or hostile service cannot make the window hold more than a few
// dozen kilobytes per request. The port is fixed and any account may listen
// on it first: a service that belongs to another account is not spoken to.
//
// Completions run on the thread that owns the client, never inside get() or
// post() themselves.
class ConnectorClient : public QObject, public ConnectorTransport {
    Q_OBJECT

public:
    // Longest poll body taken, and longest error reply of an action taken.
    static constexpr qint64 pollBodyLimit = qint64(kDesktopBodyLimit);
    static constexpr qint64 errorBodyLimit = 8191;

    explicit ConnectorClient(quint16 port, QObject *parent = nullptr);
    ~ConnectorClient() override;


    // The poll: a plain GET with only the headers HTTP/1.1 asks for; the
    // answer's body is kept when the status is 200.
    void get(const QString &path, Completion completion) override;

    // An action: compact JSON with Origin and Content-Type. The body of a 200
    // answer is not kept; the body of any other answer that arrives whole is
    // kept as the error reply.
    void post(const QString &path, const QJsonObject &body, Completion completion) override;

    // Drops every request in flight; their completions never run.
    void cancelAll() override;

    // Whether the service listening on the port belongs to another account
    // (always false where the kernel cannot tell).
    bool servedByOtherAccount() override;

signals:
    // After each completion ran.
    void answered();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Request;

    void start(bool action, QByteArray bytes, Completion completion);
    void onWritable(Request *request);
    void onReadable(Request *request);
    bool ownedByUs(int fd);
    void finish(Request *request);

    QString baseUrl;
    quint16 port;
    std::unique_ptr<SocketOwners> owners;
    // The last other account seen on the port, so that it is told once.
    std::optional<uid_t> reportedOwner;
    std::vector<std::unique_ptr<Request>> requests;
};
