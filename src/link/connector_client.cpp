#include "connector_client.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>

#include <utility>

namespace {

// Longest wait for more data: a poll gives up quickly so the next one can go
// out; an action may take the connector a while.
constexpr int pollStallMs = 4000;
constexpr int actionStallMs = 20000;
// Longest whole transfer. Qt's transfer timeout restarts with every byte, so
// a service that trickles would otherwise hold a request forever.
constexpr int wholeTransferMs = 20000;

// The connector sets no cookies worth keeping, and none may be sent back.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Qt reports an HTTP status of 400 or more as an error too. Only an error of
// the network layer, or a garbled answer, means the transfer itself broke off.
bool transferBroke(QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    return (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
        || error == QNetworkReply::ProtocolFailure;
}

} // namespace

QString connectorBase(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

ConnectorClient::ConnectorClient(quint16 port, QObject *parent)
    : QObject(parent), baseUrl(connectorBase(port)), manager(new QNetworkAccessManager(this))
{
    // A proxy set on the manager wins over the application's proxy factory,
    // so http_proxy and the desktop's settings are never consulted.
    manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ConnectorClient::~ConnectorClient()
{
    cancelAll();
}

static QNetworkRequest connectorRequest(const QString &url, int stallMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(stallMs);
    return request;
}

void ConnectorClient::get(const QString &path, Completion completion)
{
    start(manager->get(connectorRequest(baseUrl + path, pollStallMs)), false, std::move(completion));
}

void ConnectorClient::post(const QString &path, const QJsonObject &body, Completion completion)
{
    QNetworkRequest request = connectorRequest(baseUrl + path, actionStallMs);
    request.setRawHeader("Origin", baseUrl.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    start(manager->post(request, json), true, std::move(completion));
}

void ConnectorClient::start(QNetworkReply *reply, bool action, Completion completion)
{
    Pending entry;
    entry.action = action;
    entry.completion = std::move(completion);
    // Only a 200 poll body and a failed action's error reply are ever read.
    entry.limit = action ? errorBodyLimit : pollBodyLimit;
    // A plain timer id rather than a QTimer: no object and no connection per request.
    entry.deadline = startTimer(wholeTransferMs);
    // One byte past the limit is enough to know the body is too long; Qt
    // stops taking data from the socket while this buffer is full.
    reply->setReadBufferSize(entry.limit + 1);
    pending.insert(reply, std::move(entry));

    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void ConnectorClient::timerEvent(QTimerEvent *event)
{
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->deadline == event->timerId()) {
            killTimer(it->deadline);
            it->deadline = 0;
            // Aborting finishes the reply, and with it the entry.
            QNetworkReply *reply = it.key();
            reply->abort();
            return;
        }
    }
    QObject::timerEvent(event);
}

void ConnectorClient::onMetaData(QNetworkReply *reply)
{
    const auto it = pending.constFind(reply);
    if (it == pending.cend())
        return;
    // Nothing that follows can make a poll other than 200 succeed.
    if (!it->action && statusOf(reply) != 200) {
        finish(reply, {false, {}, false});
        return;
    }
    if (!bodyWanted(*it, reply))
        return;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > it->limit)
        finish(reply, {!it->action, {}, true});
}

void ConnectorClient::onReadyRead(QNetworkReply *reply)
{
    const auto it = pending.find(reply);
    if (it == pending.end())
        return;
    // A 200 action's body means nothing, yet its transfer must still end
    // cleanly for the action to count.
    if (!bodyWanted(*it, reply)) {
        reply->skip(reply->bytesAvailable());
        return;
    }
    take(reply, *it);
    if (it->body.size() > it->limit)
        finish(reply, {!it->action, {}, true});
}

void ConnectorClient::onFinished(QNetworkReply *reply)
{
    const auto it = pending.find(reply);
    if (it == pending.end())
        return;
    ConnectorAnswer answer;
    answer.succeeded = reply->error() == QNetworkReply::NoError && statusOf(reply) == 200;
    if (bodyWanted(*it, reply)) {
        take(reply, *it);
        // What came before a broken transfer is no error reply, whatever it holds.
        if (it->body.size() > it->limit)
            answer.overLimit = true;
        else if (!transferBroke(reply))
            answer.body = it->body;
    }
    finish(reply, std::move(answer));
}

bool ConnectorClient::bodyWanted(const Pending &entry, QNetworkReply *reply)
{
    // Only a 200 poll's document and a failed action's error reply are read.
    return entry.action != (statusOf(reply) == 200);
}

void ConnectorClient::take(QNetworkReply *reply, Pending &entry)
{
    if (reply->isOpen())
        entry.body += reply->read(entry.limit + 1 - entry.body.size());
}

void ConnectorClient::finish(QNetworkReply *reply, ConnectorAnswer answer)
{
    Pending entry = pending.take(reply);
    killTimer(entry.deadline);
    reply->disconnect(this);
    // Deleting a reply that still runs ends its transfer and closes the
    // connection. Deferred, because Qt may be in the middle of one of the
    // reply's own signals here.
    reply->deleteLater();
    entry.completion(answer);
}

void ConnectorClient::cancelAll()
{
    const QHash<QNetworkReply *, Pending> dropped = std::exchange(pending, {});
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        killTimer(it->deadline);
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
}
