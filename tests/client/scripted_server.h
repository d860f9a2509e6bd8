#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

#include <deque>

class QTcpSocket;
class QTimer;

// One answer the server gives.
struct ScriptedReply {
    enum class Framing {
        Length,      // Content-Length announces the body
        Chunked,     // chunked transfer, no length announced
        Endless,     // chunked, the body repeated for ever
        CutShort,    // Content-Length announces more than the body; the connection closes after it
        Drip,        // Content-Length announces the body, which follows one byte a second
        Reset,       // Content-Length announces the body; the connection is reset halfway through it
        EndlessHead, // the status line, then header lines for ever
        EndlessHeadLine, // the status line, then one header line that never ends
        HeadTrickle, // the whole answer one byte a second, header first
        CloseDelimited, // HTTP/1.0, no length: the body ends when the connection closes
        Split,       // chunked, the whole answer in two writes parted at splitAt
    };

    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Framing framing = Framing::Length;
    // Kept back until release(): the request stays in flight meanwhile.
    bool held = false;
    qsizetype splitAt = 0;
    // Sent ahead of the answer's head, as it is: interim answers.
    QByteArray interim = {};
};

// One request as the server received it.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
    QByteArray body;

    bool has(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
};

// What became of the answer to one request.
struct Delivery {
    qint64 bodyBytesSent = 0;  // body bytes handed to the socket
    bool complete = false;     // the whole body went out
    bool peerClosed = false;   // the client closed the connection first
};

// A plain HTTP/1.1 server on 127.0.0.1 that answers each request with the
// next scripted reply (or the standing reply once the script is used up) and
// records what it received. Long bodies go out in small pieces, each only
// after the previous one left, so a client that stops reading is noticed.
class ScriptedServer : public QObject {
    Q_OBJECT

public:
    ScriptedServer();
    ~ScriptedServer() override;

    quint16 port() const { return server.serverPort(); }

    void answer(ScriptedReply reply) { script.push_back(std::move(reply)); }
    void setStandingReply(ScriptedReply reply) { standing = std::move(reply); }
    // Sends the oldest held answer.
    void release();
    // Refuses every later connection.
    void stopListening() { server.close(); }
    // Ends every open connection at once, as a service that goes away does.
    void dropConnections();

    QList<ReceivedRequest> requests;
    // One entry per request, in the order of requests.
    QList<Delivery> deliveries;

private:
    struct Connection {
        QByteArray input;
        QTimer *drip = nullptr;
        ScriptedReply streaming;
        qint64 streamIndex = -1;  // request whose body is going out, or -1
        QByteArray pendingBody;
    };
    struct Held {
        QTcpSocket *socket;
        qsizetype index;
        ScriptedReply reply;
    };

    void onConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, qsizetype index, const ScriptedReply &reply);
    void pump(QTcpSocket *socket);
    void startDrip(QTcpSocket *socket);
    void dripOne(QTcpSocket *socket);

    QTcpServer server;
    std::deque<ScriptedReply> script;
    ScriptedReply standing{404, {}, {}, ScriptedReply::Framing::Length, false};
    QList<Held> held;
    QHash<QTcpSocket *, Connection> connections;
};
