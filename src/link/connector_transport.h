#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

// What came back for one request.
struct ConnectorAnswer {
    // HTTP status exactly 200 and no transport error.
    bool succeeded = false;
    // The body as far as it was read; never more than the request's limit.
    QByteArray body;
    // The body passed the limit and reading stopped there; body is then empty.
    bool overLimit = false;
    // The service on the port belongs to another account, and nothing was sent to it.
    bool servedByOtherAccount = false;
};

// How requests reach the connector service: the session asks through this,
// the program answers with a ConnectorClient. Completions run later on the
// caller's thread, never inside get() or post() themselves.
class ConnectorTransport {
public:
    using Completion = std::function<void(const ConnectorAnswer &)>;

    virtual ~ConnectorTransport() = default;

    // The poll.
    virtual void get(const QString &path, Completion completion) = 0;
    // An action with its JSON body.
    virtual void post(const QString &path, const QJsonObject &body, Completion completion) = 0;
    // Drops every request in flight; their completions never run.
    virtual void cancelAll() = 0;
    // Whether the service listening on the port belongs to another account.
    virtual bool servedByOtherAccount() = 0;
};
