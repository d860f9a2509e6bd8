/*
 * Plays a scripted HTTP service over real sockets, including answers that stall, never end or
 * break off. Incoming bytes are collected per connection until a request is whole; it is then
 * recorded under an index, paired with the next reply, and either held or answered. respond()
 * writes the head and leaves the body to pump(), which runs again whenever written bytes have
 * left, or to a one-second timer. A connection's streamIndex ties this together: it names the
 * delivery being filled, and once it is -1 late signals and timer ticks do nothing.
 */
#include "scripted_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

constexpr qsizetype kPiece = 16 * 1024;

// Writes the size in hexadecimal, so 16384 bytes are announced as 4000. The data must not be
// empty, since a chunk of size 0 ends the body; a Split body therefore needs at least two bytes,
// one for each half.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// Closing with a zero linger time sends a reset instead of the orderly end
// of the stream.
void resetConnection(QTcpSocket *socket)
{
    // Lingering switched on with a time of 0. It has to be set while the descriptor is still open,
    // before abort() closes it.
    const linger immediately{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    socket->abort();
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

// Returns the first value under that name. An absent header gives the same empty result as an
// empty one; has() tells them apart.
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
    // Port 0 lets the system pick a free one, which port() then reports.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, &ScriptedServer::onConnection);
}

// Members are destroyed in reverse order, so connections and held are gone before the server
// deletes its sockets. A disconnected signal at that point would reach into destroyed containers.
ScriptedServer::~ScriptedServer()
{
    // The sockets go with the listening server, after the bookkeeping they report to.
    for (QTcpSocket *socket : connections.keys())
        socket->disconnect(this);
}

void ScriptedServer::onConnection()
{
    // One newConnection signal can stand for several waiting connections, so all of them are
    // taken.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connections.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Taking the entry out first makes later pump() and dripOne() calls for this socket
            // find nothing. An index still set means the answer was unfinished when the connection
            // ended.
            const Connection connection = connections.take(socket);
            if (connection.streamIndex >= 0)
                deliveries[connection.streamIndex].peerClosed = true;
            for (const Held &waiting : std::as_const(held)) {
                if (waiting.socket == socket)
                    deliveries[waiting.index].peerClosed = true;
            }
            // Otherwise release() would later write to a socket that is gone.
            held.removeIf([socket](const Held &waiting) { return waiting.socket == socket; });
            // The socket is still emitting its signal here, so it may only be deleted later.
            socket->deleteLater();
        });
    }
}

void ScriptedServer::onReadable(QTcpSocket *socket)
{
    Connection &connection = connections[socket];
    connection.input += socket->readAll();
    // One read may bring half a request or several, so the loop runs until no whole request is
    // left in the buffer.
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
            // Only the first colon separates, so "Host: localhost:80" keeps the value
            // "localhost:80". A line without a name before a colon is skipped.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(qMakePair(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()));
        }
        // A missing length converts to 0, so a request without a body ends at its blank line.
        const qsizetype length = request.header("content-length").toLongLong();
        // The 4 is the blank-line marker: a head of 100 bytes and a body of 20 need 124. Until
        // then the input stays untouched for the next read.
        if (connection.input.size() < headEnd + 4 + length)
            return;
        request.body = connection.input.mid(headEnd + 4, length);
        connection.input.remove(0, headEnd + 4 + length);

        // Taken before the two appends, so it is the position of both the request and its
        // delivery.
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

void ScriptedServer::dropConnections()
{
    // keys() is a copy, which matters because abort() emits disconnected and so removes the entry
    // during the loop.
    for (QTcpSocket *socket : connections.keys())
        socket->abort();
}

void ScriptedServer::respond(QTcpSocket *socket, qsizetype index, const ScriptedReply &reply)
{
    using Framing = ScriptedReply::Framing;
    Connection &connection = connections[socket];
    connection.streaming = reply;
    connection.streamIndex = index;
    QByteArray head = reply.interim + (reply.framing == Framing::CloseDelimited ? "HTTP/1.0 " : "HTTP/1.1 ")
        + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Scripted") + "\r\n";
    // These heads never finish, so they get neither a length nor the closing blank line.
    if (reply.framing == Framing::EndlessHead || reply.framing == Framing::EndlessHeadLine) {
        socket->write(reply.framing == Framing::EndlessHead ? head : head + "X-Filler: ");
        pump(socket);
        return;
    }
    // HTTP allows no body with a 204, so none is announced or sent.
    const bool noBody = reply.status == 204;
    if (!noBody) {
        if (reply.framing == Framing::CutShort)
            head += "Content-Length: " + QByteArray::number(reply.body.size() + 100) + "\r\n";
        else if (reply.framing == Framing::Chunked || reply.framing == Framing::Endless || reply.framing == Framing::Split)
            head += "Transfer-Encoding: chunked\r\n";
        else if (reply.framing != Framing::CloseDelimited)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (reply.framing == Framing::Split) {
        // Two chunks, so that a part ends inside each kind of place.
        const qsizetype half = reply.body.size() / 2;
        const QByteArray whole = head + chunk(reply.body.left(half)) + chunk(reply.body.mid(half)) + "0\r\n\r\n";
        // splitAt counts from the first byte of the answer, interim part included. The flush and
        // the 5 ms pause keep the rest from joining the first write.
        socket->write(whole.left(reply.splitAt));
        socket->flush();
        QTimer::singleShot(5, socket, [socket, rest = whole.mid(reply.splitAt)] { socket->write(rest); });
        deliveries[index].complete = true;
        connection.streamIndex = -1;
        return;
    }
    if (reply.framing == Framing::HeadTrickle) {
        // The head goes through the drip as well, so bodyBytesSent counts its bytes too.
        connection.pendingBody = head + reply.body;
        startDrip(socket);
        return;
    }
    socket->write(head);

    if (noBody) {
        deliveries[index].complete = true;
        connection.streamIndex = -1;
        return;
    }
    if (reply.framing == Framing::Reset)
        connection.pendingBody = reply.body.left(reply.body.size() / 2);
    else
        connection.pendingBody = reply.body;
    if (reply.framing == Framing::Drip) {
        startDrip(socket);
        return;
    }
    pump(socket);
}

void ScriptedServer::startDrip(QTcpSocket *socket)
{
    Connection &connection = connections[socket];
    // As a child of the socket the timer is deleted along with it.
    connection.drip = new QTimer(socket);
    QObject::connect(connection.drip, &QTimer::timeout, this, [this, socket] { dripOne(socket); });
    connection.drip->start(1000);
}

void ScriptedServer::dripOne(QTcpSocket *socket)
{
    const auto found = connections.find(socket);
    if (found == connections.end() || found->streamIndex < 0)
        return;
    socket->write(found->pendingBody.left(1));
    found->pendingBody.remove(0, 1);
    Delivery &delivery = deliveries[found->streamIndex];
    delivery.bodyBytesSent += 1;
    if (found->pendingBody.isEmpty()) {
        delivery.complete = true;
        found->streamIndex = -1;
        found->drip->stop();
    }
}

void ScriptedServer::pump(QTcpSocket *socket)
{
    const auto found = connections.find(socket);
    // Waiting for an empty write buffer is what holds the body back when the client stops reading.
    if (found == connections.end() || found->streamIndex < 0 || socket->bytesToWrite() > 0)
        return;
    Connection &connection = *found;
    Delivery &delivery = deliveries[connection.streamIndex];
    const ScriptedReply::Framing framing = connection.streaming.framing;

    if (framing == ScriptedReply::Framing::Drip || framing == ScriptedReply::Framing::HeadTrickle)
        return;
    if (framing == ScriptedReply::Framing::EndlessHeadLine) {
        const QByteArray piece(kPiece, 'h');
        socket->write(piece);
        delivery.bodyBytesSent += piece.size();
        return;
    }
    if (framing == ScriptedReply::Framing::EndlessHead) {
        QByteArray lines;
        // The running byte offset serves as the number, so no header name repeats.
        while (lines.size() < kPiece)
            lines += "X-Filler-" + QByteArray::number(delivery.bodyBytesSent + lines.size()) + ": "
                + QByteArray(100, 'h') + "\r\n";
        socket->write(lines);
        delivery.bodyBytesSent += lines.size();
        return;
    }
    if (framing == ScriptedReply::Framing::Endless) {
        QByteArray piece;
        // The body must not be empty here, or the piece would never grow and the loop never end.
        while (piece.size() < kPiece)
            piece += connection.streaming.body;
        socket->write(chunk(piece));
        delivery.bodyBytesSent += piece.size();
        return;
    }
    if (connection.pendingBody.isEmpty()) {
        if (framing == ScriptedReply::Framing::Chunked)
            socket->write("0\r\n\r\n");
        delivery.complete = framing != ScriptedReply::Framing::Reset;
        // Cleared before the connection is closed, so that the server's own closing is not
        // recorded as the client's.
        connection.streamIndex = -1;
        if (framing == ScriptedReply::Framing::CutShort || framing == ScriptedReply::Framing::CloseDelimited)
            socket->disconnectFromHost();
        else if (framing == ScriptedReply::Framing::Reset)
            resetConnection(socket);
        return;
    }
    // A body of 40000 bytes goes out as 16384, 16384 and 7232.
    const QByteArray piece = connection.pendingBody.left(kPiece);
    connection.pendingBody.remove(0, piece.size());
    socket->write(framing == ScriptedReply::Framing::Chunked ? chunk(piece) : piece);
    delivery.bodyBytesSent += piece.size();
}
