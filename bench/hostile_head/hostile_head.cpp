// What a local service that never ends its header costs the connector
// client: the time until the poll fails, the resident memory it takes on the
// way (sampled every 50 ms) and meanwhile, and how soon the next poll of the
// same client is answered. The service sends header lines for ever
// ("lines") or one header line that never ends ("line").
#include "connector_client.h"
#include "resident_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// The first connection gets the endless header, every later one a short answer.
void serve(QTcpSocket *socket, bool endless, bool oneLine)
{
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, endless, oneLine] {
        socket->readAll();
        if (!endless) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
            return;
        }
        socket->write(oneLine ? "HTTP/1.1 200 OK\r\nX-Filler: " : "HTTP/1.1 200 OK\r\n");
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, oneLine] {
            if (socket->bytesToWrite() > 0)
                return;
            QByteArray piece;
            while (piece.size() < 16 * 1024)
                piece += oneLine ? QByteArray(128, 'h') : "X-Filler: " + QByteArray(100, 'h') + "\r\n";
            socket->write(piece);
        });
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool oneLine = argc > 1 && qstrcmp(argv[1], "line") == 0;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            serve(socket, ++connections == 1, oneLine);
    });

    ConnectorClient client(server.serverPort());
    const qint64 residentBefore = residentKb();
    qint64 residentPeak = residentBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { residentPeak = std::max(residentPeak, residentKb()); });
    sampler.start(50);

    QElapsedTimer clock;
    clock.start();
    std::optional<double> failedAt;
    client.get(QStringLiteral("/"), [&](const ConnectorAnswer &) { failedAt = double(clock.nsecsElapsed()) / 1e6; });
    while (!failedAt && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const qint64 residentAtFailure = residentKb();

    QElapsedTimer next;
    next.start();
    std::optional<double> answeredAfter;
    client.get(QStringLiteral("/"), [&](const ConnectorAnswer &answer) {
        if (answer.succeeded)
            answeredAfter = double(next.nsecsElapsed()) / 1e6;
    });
    while (!answeredAfter && next.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Two more seconds: does anything still read the abandoned stream?
    const qint64 residentLater = residentKb();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    std::printf("endless header %-5s failed after %s ms; RSS %+lld kB at the failure, peak %+lld kB, %+lld kB in the 2 s "
                "after the next poll; next poll answered after %s ms\n",
                oneLine ? "line" : "lines", failedAt ? QByteArray::number(*failedAt, 'f', 1).constData() : "(never, 60 s)",
                residentAtFailure - residentBefore, residentPeak - residentBefore, residentKb() - residentLater,
                answeredAfter ? QByteArray::number(*answeredAfter, 'f', 1).constData() : "(never, 30 s)");
    std::fflush(stdout);
    // Quits without waiting for a client thread that may still be reading.
    std::_Exit(0);
}
