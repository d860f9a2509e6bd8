#include "scripted_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

constexpr qsizetype kPiece = 16 * 1024;

QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

} // namespace

bool ReceivedRequest::has(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name.toLower())
            return true;
    }
    return false;
}

QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name.toLower())
            return value;
    }
    return {};
}

ScriptedServer::ScriptedServer()
{
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

ScriptedServer::~ScriptedServer()
{
    // The sockets go with the listening server, after the bookkeeping they report to.
    for (QTcpSocket *socket : connections.keys())
        socket->disconnect(this);
}

void ScriptedServer::onConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connections.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const Connection connection = connections.take(socket);
            if (connection.streamIndex >= 0)
                deliveries[connection.streamIndex].peerClosed = true;
            for (const Held &waiting : std::as_const(held)) {
                if (waiting.socket == socket)
                    deliveries[waiting.index].peerClosed = true;
            }
            held.removeIf([socket](const Held &waiting) { return waiting.socket == socket; });
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadable(QTcpSocket *socket)
{
    Connection &connection = connections[socket];
    connection.input += socket->readAll();
    for (;;) {
        const qsizetype headEnd = connection.input.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = connection.input.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        ReceivedRequest request;
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(qMakePair(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()));
        }
        const qsizetype length = request.header("content-length").toLongLong();
        if (connection.input.size() < headEnd + 4 + length)
            return;
        request.body = connection.input.mid(headEnd + 4, length);
        connection.input.remove(0, headEnd + 4 + length);

        const qsizetype index = requests.size();
        requests.append(request);
        deliveries.append(Delivery{});
        ScriptedReply reply = standing;
        if (!script.empty()) {
            reply = std::move(script.front());
            script.pop_front();
        }
        if (reply.held)
            held.append(Held{socket, index, reply});
        else
            respond(socket, index, reply);
    }
}

void ScriptedServer::release()
{
    if (!held.isEmpty()) {
        const Held answer = held.takeFirst();
        respond(answer.socket, answer.index, answer.reply);
    }
}

void ScriptedServer::respond(QTcpSocket *socket, qsizetype index, const ScriptedReply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Scripted")
        + "\r\n";
    const bool noBody = reply.status == 204;
    if (!noBody) {
        if (reply.framing == ScriptedReply::Framing::Length)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        else if (reply.framing == ScriptedReply::Framing::CutShort)
            head += "Content-Length: " + QByteArray::number(reply.body.size() + 100) + "\r\n";
        else
            head += "Transfer-Encoding: chunked\r\n";
    }
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");

    Connection &connection = connections[socket];
    if (noBody) {
        deliveries[index].complete = true;
        return;
    }
    connection.streaming = reply;
    connection.streamIndex = index;
    connection.pendingBody = reply.body;
    pump(socket);
}

void ScriptedServer::pump(QTcpSocket *socket)
{
    const auto found = connections.find(socket);
    if (found == connections.end() || found->streamIndex < 0 || socket->bytesToWrite() > 0)
        return;
    Connection &connection = *found;
    Delivery &delivery = deliveries[connection.streamIndex];
    const ScriptedReply::Framing framing = connection.streaming.framing;

    if (framing == ScriptedReply::Framing::Endless) {
        QByteArray piece;
        while (piece.size() < kPiece)
            piece += connection.streaming.body;
        socket->write(chunk(piece));
        delivery.bodyBytesSent += piece.size();
        return;
    }
    if (connection.pendingBody.isEmpty()) {
        if (framing == ScriptedReply::Framing::Chunked)
            socket->write("0\r\n\r\n");
        delivery.complete = true;
        connection.streamIndex = -1;
        if (framing == ScriptedReply::Framing::CutShort)
            socket->disconnectFromHost();
        return;
    }
    const QByteArray piece = connection.pendingBody.left(kPiece);
    connection.pendingBody.remove(0, piece.size());
    socket->write(framing == ScriptedReply::Framing::Chunked ? chunk(piece) : piece);
    delivery.bodyBytesSent += piece.size();
}
