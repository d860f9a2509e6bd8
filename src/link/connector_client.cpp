#include "connector_client.h"

#include "response_reader.h"
#include "socket_owner.h"

#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Longest wait for more data: a poll gives up quickly so the next one can go
// out; an action may take the connector a while.
constexpr qint64 pollStallMs = 4000;
constexpr qint64 actionStallMs = 20000;
// Longest whole transfer, since a service that trickles would otherwise hold
// a request for ever.
constexpr qint64 wholeTransferMs = 20000;
// Bytes taken from the socket at a time.
constexpr std::size_t readPiece = 16 * 1024;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What HTTP/1.1 asks of a client, and no more: Host is required; the
// connection closes after the answer, so the answer's end is never in doubt
// and no idle connection is left to a service that may go away; gzip and
// deflate are what the reader can decode.
QByteArray requestHead(const char *method, const QString &path, quint16 port)
{
    return method + (' ' + path.toUtf8()) + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nAccept-Encoding: gzip, deflate\r\nConnection: close\r\n";
}

} // namespace

struct ConnectorClient::Request {
    Request(bool action, Completion completion)
        : action(action), completion(std::move(completion)),
          reader(action, std::size_t(action ? errorBodyLimit : pollBodyLimit))
    {
    }
    ~Request()
    {
        // The notifiers go before the descriptor they watch.
        writable.reset();
        readable.reset();
        if (fd >= 0)
            ::close(fd);
    }

    qint64 stallMs() const { return action ? actionStallMs : pollStallMs; }

    const bool action;
    Completion completion;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> writable;
    std::unique_ptr<QSocketNotifier> readable;
    QByteArray bytes;
    qsizetype sent = 0;
    bool connected = false;
    bool servedByOtherAccount = false;
    // The one timer of the request: it fires at the earlier of its two
    // deadlines, or at once for a request that could not even start.
    int timer = 0;
    qint64 startedAt = monotonicMs();
    qint64 lastDataAt = startedAt;
    ResponseReader reader;
};

QString connectorBase(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

ConnectorClient::ConnectorClient(quint16 port, QObject *parent)
    : QObject(parent), baseUrl(connectorBase(port)), port(port), owners(std::make_unique<SocketOwners>())
{
}

ConnectorClient::~ConnectorClient()
{
    cancelAll();
}

void ConnectorClient::get(const QString &path, Completion completion)
{
    start(false, requestHead("GET", path, port) + "\r\n", std::move(completion));
}

void ConnectorClient::post(const QString &path, const QJsonObject &body, Completion completion)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    start(true,
          requestHead("POST", path, port) + "Origin: " + baseUrl.toUtf8()
              + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size())
              + "\r\n\r\n" + json,
          std::move(completion));
}

void ConnectorClient::start(bool action, QByteArray bytes, Completion completion)
{
    auto request = std::make_unique<Request>(action, std::move(completion));
    request->bytes = std::move(bytes);
    // By address, straight to the loopback interface: nothing from the
    // environment (proxy, name lookup) has a say.
    request->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool underway = request->fd >= 0
        && (::connect(request->fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 || errno == EINPROGRESS);
    // A request that could not start fails at the next turn of the event
    // loop, never inside the call.
    request->timer = startTimer(underway ? request->stallMs() : 0);
    if (underway) {
        Request *raw = request.get();
        request->writable = std::make_unique<QSocketNotifier>(request->fd, QSocketNotifier::Write);
        QObject::connect(request->writable.get(), &QSocketNotifier::activated, this, [this, raw] { onWritable(raw); });
    } else {
        request->reader.broke();
    }
    requests.push_back(std::move(request));
}

void ConnectorClient::onWritable(Request *request)
{
    // A connection that failed needs no question of its own: the kernel
    // knows no server socket for it, and the first send reports the failure.
    if (!request->connected) {
        if (!ownedByUs(request->fd)) {
            request->servedByOtherAccount = true;
            request->reader.broke();
            finish(request);
            return;
        }
        request->connected = true;
    }
    while (request->sent < request->bytes.size()) {
        const ssize_t written = ::send(request->fd, request->bytes.constData() + request->sent,
                                       std::size_t(request->bytes.size() - request->sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (written < 0) {
            request->reader.broke();
            finish(request);
            return;
        }
        request->sent += written;
    }
    request->writable.reset();
    request->readable = std::make_unique<QSocketNotifier>(request->fd, QSocketNotifier::Read);
    QObject::connect(request->readable.get(), &QSocketNotifier::activated, this, [this, request] { onReadable(request); });
}

void ConnectorClient::onReadable(Request *request)
{
    char piece[readPiece];
    const ssize_t received = ::read(request->fd, piece, sizeof piece);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (received < 0)
        request->reader.broke();
    else if (received == 0)
        request->reader.closed();
    else
        request->lastDataAt = monotonicMs();
    if (received <= 0 || request->reader.feed(piece, std::size_t(received)) == ResponseReader::Progress::Ended)
        finish(request);
}

bool ConnectorClient::ownedByUs(int fd)
{
    // Where the kernel cannot tell (no socket diagnostics in it, netlink
    // refused) the request goes on as it always did: a check that cannot be
    // made must not cut the window off its own service.
    const std::optional<uid_t> owner = owners->peerOwner(fd, port);
    if (!owner || *owner == ::geteuid()) {
        if (owner)
            reportedOwner.reset();
        return true;
    }
    if (reportedOwner != owner) {
        std::fprintf(stderr,
                     "zorva-connector: the service on 127.0.0.1:%u belongs to the account with uid %u, not to this "
                     "one; nothing is sent to it\n",
                     unsigned(port), unsigned(*owner));
        reportedOwner = owner;
    }
    return false;
}

bool ConnectorClient::servedByOtherAccount()
{
    const std::optional<uid_t> owner = owners->listenerOwner(port);
    return owner && *owner != ::geteuid();
}

void ConnectorClient::timerEvent(QTimerEvent *event)
{
    const auto found = std::find_if(requests.begin(), requests.end(),
                                    [event](const auto &request) { return request->timer == event->timerId(); });
    if (found == requests.end()) {
        QObject::timerEvent(event);
        return;
    }
    Request *request = found->get();
    killTimer(request->timer);
    request->timer = 0;
    const qint64 now = monotonicMs();
    const qint64 stallEnds = request->lastDataAt + request->stallMs();
    const qint64 transferEnds = request->startedAt + wholeTransferMs;
    if (request->reader.ended() || now >= std::min(stallEnds, transferEnds)) {
        request->reader.broke();
        finish(request);
        return;
    }
    request->timer = startTimer(std::chrono::milliseconds(std::min(stallEnds, transferEnds) - now));
}

void ConnectorClient::finish(Request *request)
{
    const auto found = std::find_if(requests.begin(), requests.end(),
                                    [request](const auto &entry) { return entry.get() == request; });
    std::unique_ptr<Request> done = std::move(*found);
    requests.erase(found);
    if (done->timer)
        killTimer(done->timer);
    const ReadAnswer &read = done->reader.answer();
    const ConnectorAnswer answer{read.succeeded, QByteArray::fromStdString(read.body), read.overLimit,
                                 done->servedByOtherAccount};
    const Completion completion = std::move(done->completion);
    // The connection closes before the completion runs, which may well
    // start the next request.
    done.reset();
    completion(answer);
    emit answered();
}

void ConnectorClient::cancelAll()
{
    for (const std::unique_ptr<Request> &request : std::exchange(requests, {})) {
        if (request->timer)
            killTimer(request->timer);
    }
}
