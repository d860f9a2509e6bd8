#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// http://127.0.0.1:<port>, no trailing slash: the connector's address, and the
// Origin of every request that changes its state.
QString connectorBase(quint16 port);

// What came back for one request.
struct ConnectorAnswer {
    // HTTP status exactly 200 and no transport error.
    bool succeeded = false;
    // The body as far as it was read; never more than the request's limit.
    QByteArray body;
    // The body passed the limit and reading stopped there; body is then empty.
    bool overLimit = false;
};

// The HTTP session to the connector service on the loopback address.
//
// The connector is a local peer, so nothing from the environment may stand
// between: no proxy of any kind, no cookies, no cache, no redirects followed.
// Bodies are read only up to a fixed limit, so a broken or hostile service
// cannot make the window hold more than a few dozen kilobytes per request.
//
// Completions run on the thread that owns the client, never inside get() or
// post() themselves.
class ConnectorClient : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const ConnectorAnswer &)>;

    // Longest poll body taken, and longest error reply of an action taken.
    static constexpr qint64 pollBodyLimit = 36000;
    static constexpr qint64 errorBodyLimit = 8191;

    explicit ConnectorClient(quint16 port, QObject *parent = nullptr);
    ~ConnectorClient() override;

    QString base() const { return baseUrl; }

    // The poll: a plain GET with no header of ours; the answer's body is kept
    // when the status is 200.
    void get(const QString &path, Completion completion);

    // An action: compact JSON with Origin and Content-Type. The body of a 200
    // answer is not kept; the body of any other answer that arrives whole is
    // kept as the error reply.
    void post(const QString &path, const QJsonObject &body, Completion completion);

    // Drops every request in flight; their completions never run.
    void cancelAll();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Pending {
        bool action = false;
        Completion completion;
        // The whole-transfer timer.
        int deadline = 0;
        qint64 limit = 0;
        QByteArray body;
    };

    void start(QNetworkReply *reply, bool action, Completion completion);
    void onMetaData(QNetworkReply *reply);
    void onReadyRead(QNetworkReply *reply);
    void onFinished(QNetworkReply *reply);
    static bool bodyWanted(const Pending &entry, QNetworkReply *reply);
    void take(QNetworkReply *reply, Pending &pending);
    void finish(QNetworkReply *reply, ConnectorAnswer answer);

    QString baseUrl;
    QNetworkAccessManager *manager;
    QHash<QNetworkReply *, Pending> pending;
};
